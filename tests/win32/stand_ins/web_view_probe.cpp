// Window `main` getting its web view as the program's start does, for the tests of the failure
// path: a windowed program that makes a window, asks the WebView2 adapter for its web view
// (argument "adapter"; built only with the SDK) or takes the runtime as missing (argument
// "dialog"), and on failure reports it and ends with status 101. Links the dialog opens are
// written to standard output ("opened URL"), never handed to a browser.
#include <windows.h>

#include <objbase.h>
#include <shellapi.h>

#include <cstdio>
#include <optional>
#include <string>

#include "larkspire/desktop/app/web_view_failure.hpp"
#ifdef LARKSPIRE_WITH_WEBVIEW2
#include "larkspire/desktop/shell/win32/webview2_view.hpp"
#endif

namespace {

using larkspire::desktop::WebViewError;
using larkspire::desktop::WebViewFailure;

constexpr int kStartFailure = 101;

void record_opened(const std::wstring& url) {
  std::printf("opened %ls\n", url.c_str());
  std::fflush(stdout);
}

HWND make_window() {
  WNDCLASSEXW description{};
  description.cbSize = sizeof(description);
  description.lpfnWndProc = DefWindowProcW;
  description.hInstance = GetModuleHandleW(nullptr);
  description.lpszClassName = L"LarkspireWebViewProbe";
  RegisterClassExW(&description);
  HWND window = CreateWindowExW(0, description.lpszClassName, L"Larkspire", WS_OVERLAPPEDWINDOW,
                                CW_USEDEFAULT, CW_USEDEFAULT, 1100, 720, nullptr, nullptr,
                                description.hInstance, nullptr);
  if (window != nullptr) ShowWindow(window, SW_SHOW);
  return window;
}

#ifdef LARKSPIRE_WITH_WEBVIEW2
// The adapter's answer, with the window's messages served meanwhile; none when it never came.
std::optional<std::optional<WebViewError>> web_view_of(HWND window) {
  std::optional<std::optional<WebViewError>> outcome;
  larkspire::desktop::WebViewSettings settings;
  settings.origin = "https://larkspire.localhost";
  settings.start_page = "/index.html";
  larkspire::desktop::shell::win32::create_webview2(reinterpret_cast<std::uintptr_t>(window),
                                                    std::move(settings),
                                                    [&](larkspire::desktop::WebViewResult result) {
                                                      outcome.emplace();
                                                      if (!result) *outcome = result.error();
                                                    });
  const ULONGLONG deadline = GetTickCount64() + 30000;
  while (!outcome && GetTickCount64() < deadline) {
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
  }
  return outcome;
}
#endif

}  // namespace

int main() {
  int count = 0;
  wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
  const std::wstring mode = count >= 2 ? arguments[1] : L"";
  LocalFree(arguments);

  if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return 4;
  HWND window = make_window();
  if (window == nullptr) return 5;

  std::optional<WebViewError> failure;
  if (mode == L"dialog") {
    failure = WebViewError{WebViewFailure::kRuntimeMissing, "the WebView2 Runtime was not found"};
  } else if (mode == L"adapter") {
#ifdef LARKSPIRE_WITH_WEBVIEW2
    auto outcome = web_view_of(window);
    if (!outcome) return 3;
    failure = *outcome;
#else
    return 2;
#endif
  } else {
    return 2;
  }
  if (!failure) return 0;
  larkspire::desktop::app::report_web_view_failure(
      *failure, reinterpret_cast<std::uintptr_t>(window), record_opened);
  return kStartFailure;
}
