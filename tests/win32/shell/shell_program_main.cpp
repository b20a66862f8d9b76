// larkspire-shelltest: the Windows program as it ships, but for its web view: a fake one whose
// page, once loaded, asks for `status` as the page's first command. Every message the shell
// sends the page is written to standard output as a line "page: {json}".

#include <windows.h>

#include <cstdio>
#include <cstdlib>

#include "larkspire/desktop/app/windows_startup.hpp"
#include "shell/fake_web_view.hpp"

namespace {

using larkspire::desktop::testing::FakePage;

std::shared_ptr<FakePage> page;

// The page loads a moment after its web view exists, as a real one does.
void CALLBACK load_the_page(HWND, UINT, UINT_PTR timer, DWORD) {
  KillTimer(nullptr, timer);
  page->send(R"({"id":1,"kind":"invoke","name":"status","args":{}})");
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  page = std::make_shared<FakePage>();
  page->on_posted = [](const std::string& json) {
    std::printf("page: %s\n", json.c_str());
    std::fflush(stdout);
  };
  larkspire::desktop::app::WindowsStartOptions options;
  auto fake = larkspire::desktop::testing::fake_web_views(page);
  options.web_views = [fake](std::uintptr_t window, larkspire::desktop::WebViewSettings settings,
                             larkspire::desktop::WebViewCreated created) {
    fake(window, std::move(settings), std::move(created));
    SetTimer(nullptr, 0, 50, load_the_page);
  };
  const int status = larkspire::desktop::app::run_windows(std::move(options));
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(status);
}
