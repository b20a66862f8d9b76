// larkspire-relaytest: the Windows program as it ships, but for its web view, which relays to
// the driver listening on 127.0.0.1 at the port in LARKSPIRE_RELAY_PORT (relay_web_view.hpp).

#include <windows.h>

#include <cstdio>
#include <cstdlib>

#include "larkspire/desktop/app/windows_startup.hpp"
#include "relay/relay_web_view.hpp"
#include "support/proxy_environment.hpp"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  larkspire::testing::clear_proxy_environment();
  // Wine sets SystemRoot itself: a test names the folder of its stand-in mstsc.exe here.
  if (const wchar_t* root = _wgetenv(L"LARKSPIRE_TEST_SYSTEM_ROOT")) {
    SetEnvironmentVariableW(L"SystemRoot", root);
  }
  const char* port = std::getenv("LARKSPIRE_RELAY_PORT");
  larkspire::desktop::app::WindowsStartOptions options;
  options.web_views = larkspire::testing::relay::relay_web_views(port ? std::atoi(port) : 0);
  const int status = larkspire::desktop::app::run(std::move(options));
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(status);
}
