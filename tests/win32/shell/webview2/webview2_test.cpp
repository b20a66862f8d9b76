#include "WebView2.h"

#include <windows.h>

#include <gtest/gtest.h>
#include <objbase.h>

#include "larkspire/desktop/shell/win32/webview2_view.hpp"
#include "support/test_support.hpp"

namespace larkspire::desktop::shell::win32 {
namespace {

using platform::win32::testing::pump_until;

bool runtime_installed() {
  LPWSTR version = nullptr;
  const HRESULT result = GetAvailableCoreWebView2BrowserVersionString(nullptr, &version);
  CoTaskMemFree(version);
  return SUCCEEDED(result) && version != nullptr;
}

TEST(WebView2, MissingRuntimeIsReportedOnceAndNothingIsServed) {
  if (runtime_installed()) GTEST_SKIP() << "a WebView2 Runtime is installed here";
  ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
  HWND window = CreateWindowExW(0, L"STATIC", L"Larkspire", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                                CW_USEDEFAULT, 1100, 720, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(window, nullptr);

  int calls = 0, served = 0;
  std::optional<WebViewError> error;
  WebViewSettings settings;
  settings.origin = "https://larkspire.localhost";
  settings.start_page = "/index.html";
  settings.serve = [&](std::string_view) {
    ++served;
    return WebResource{};
  };
  create_webview2(reinterpret_cast<std::uintptr_t>(window), std::move(settings),
                  [&](WebViewResult result) {
                    ++calls;
                    if (!result) error = result.error();
                  });
  EXPECT_TRUE(pump_until([&] { return calls > 0; }));
  pump_until([] { return false; }, 200);  // a second answer would come meanwhile
  EXPECT_EQ(calls, 1);
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(error->kind, WebViewFailure::kRuntimeMissing);
  EXPECT_EQ(error->text, "the WebView2 Runtime was not found");
  EXPECT_EQ(served, 0);
  DestroyWindow(window);
  CoUninitialize();
}

TEST(WebView2, ErrorsOfItsCalls) {
  struct Case {
    HRESULT result;
    WebViewFailure kind;
    const char* ends_with;
  };
  const Case cases[] = {
      {HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), WebViewFailure::kRuntimeMissing, "not found"},
      {HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND), WebViewFailure::kOther, "(0x80070003)"},
      {E_ACCESSDENIED, WebViewFailure::kOther, "(0x80070005)"},
      {static_cast<HRESULT>(0x8000FFFF), WebViewFailure::kOther, "(0x8000FFFF)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ends_with);
    const WebViewError error = webview2_error(c.result);
    EXPECT_EQ(error.kind, c.kind);
    const std::string ending(c.ends_with);
    ASSERT_GE(error.text.size(), ending.size());
    EXPECT_EQ(error.text.substr(error.text.size() - ending.size()), ending) << error.text;
    if (c.kind == WebViewFailure::kOther) {
      EXPECT_EQ(error.text.rfind("cannot create the web view: ", 0), 0u) << error.text;
      EXPECT_EQ(error.text.find('\n'), std::string::npos) << error.text;
    }
  }
}

}  // namespace
}  // namespace larkspire::desktop::shell::win32
