#pragma once
// The web view of the Edge WebView2 Runtime, through the WebView2 SDK and its loader
// (WebView2Loader.dll beside the program). The application's origin is a virtual host whose
// requests the program answers; navigations elsewhere and new windows are refused. Content
// settings: scripts on, general autofill on, zoom hotkeys off, developer tools off, and the
// runtime's defaults for the rest (no extensions, not private, no extra browser arguments).

#include <cstdint>

#include "larkspire/desktop/shell/web_view.hpp"

namespace larkspire::desktop::shell::win32 {

// A WebViewFactory. Call on a thread that has entered a single-threaded COM apartment and
// serves the window's messages. A runtime that is not installed is reported as kRuntimeMissing
// before anything else is tried.
void create_webview2(std::uintptr_t window, WebViewSettings settings, WebViewCreated created);

// The error for a failed WebView2 call: kRuntimeMissing for the loader's "file not found",
// otherwise the system's message with the code.
WebViewError webview2_error(std::int32_t result);

}  // namespace larkspire::desktop::shell::win32
