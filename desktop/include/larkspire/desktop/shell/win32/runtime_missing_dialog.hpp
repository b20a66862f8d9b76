#pragma once
// The dialog for a missing WebView2 Runtime: a task dialog titled "Error" with the error icon
// and one OK button, whose text links to the runtime's download page. The task dialog is part
// of version 6 of the common controls: the program's manifest asks for it (common_controls.rc).

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace larkspire::desktop::shell::win32 {

inline constexpr std::wstring_view kWebView2DownloadPage =
    L"https://developer.microsoft.com/en-us/microsoft-edge/webview2/";

// What clicking a link of the dialog does.
using LinkOpener = std::function<void(const std::wstring& url)>;

// Opens the URL in the user's default browser.
void open_in_browser(const std::wstring& url);

// The dialog's text in the task dialog's markup (the link as <a href="...">).
std::wstring runtime_missing_text();

// Shows the dialog, owned by the window (an HWND, or 0 for none), until OK dismisses it.
void show_runtime_missing_dialog(std::uintptr_t owner = 0,
                                 const LinkOpener& open_link = open_in_browser);

}  // namespace larkspire::desktop::shell::win32
