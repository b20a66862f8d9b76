// larkspire-shelltest: the Windows program as it ships, but for its web view: a fake one whose
// page, once loaded, asks for `status` as the page's first command. Every message the shell
// sends the page is written to standard output as a line "page: {json}". With the argument
// "web-view-fails", the web view cannot be made, as when its start script is refused.

#include <windows.h>

#include <shellapi.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "larkspire/desktop/app/windows_startup.hpp"
#include "shell/program/fake_web_view.hpp"

namespace {

using larkspire::desktop::testing::FakePage;

constexpr char kWebViewFailure[] =
    "cannot create the web view: the page's start script was refused (0x80004005)";

bool web_view_fails() {
  int count = 0;
  wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
  const bool fails = count >= 2 && std::wstring(arguments[1]) == L"web-view-fails";
  LocalFree(arguments);
  return fails;
}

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
  std::optional<larkspire::desktop::WebViewError> failure;
  if (web_view_fails()) {
    failure = larkspire::desktop::WebViewError{larkspire::desktop::WebViewFailure::kOther,
                                               kWebViewFailure};
  }
  auto fake = larkspire::desktop::testing::fake_web_views(page, failure);
  options.web_views = [fake](std::uintptr_t window, larkspire::desktop::WebViewSettings settings,
                             larkspire::desktop::WebViewCreated created) {
    fake(window, std::move(settings), std::move(created));
    if (page->made > 0) SetTimer(nullptr, 0, 50, load_the_page);
  };
  const int status = larkspire::desktop::app::run(std::move(options));
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(status);
}
