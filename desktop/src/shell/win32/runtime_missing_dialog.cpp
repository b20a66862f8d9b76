#include "larkspire/desktop/shell/win32/runtime_missing_dialog.hpp"

#include <windows.h>

#include <commctrl.h>
#include <shellapi.h>

namespace larkspire::desktop::shell::win32 {
namespace {

HRESULT CALLBACK on_notification(HWND, UINT notification, WPARAM, LPARAM lparam, LONG_PTR data) {
  if (notification == TDN_HYPERLINK_CLICKED && lparam != 0) {
    (*reinterpret_cast<const LinkOpener*>(data))(reinterpret_cast<const wchar_t*>(lparam));
  }
  return S_OK;
}

}  // namespace

void open_in_browser(const std::wstring& url) {
  ShellExecuteW(nullptr, L"open", url.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

std::wstring runtime_missing_text() {
  const std::wstring page(kWebView2DownloadPage);
  return L"Could not find the WebView2 Runtime. Please install it and start the program again; "
         L"it can be downloaded from its download page: <a href=\"" +
         page + L"\">" + page +
         L"</a>\n\nIf it is installed already, it may be installed for another user account "
         L"only.";
}

void show_runtime_missing_dialog(std::uintptr_t owner, const LinkOpener& open_link) {
  const std::wstring text = runtime_missing_text();
  TASKDIALOGCONFIG config{};
  config.cbSize = sizeof(config);
  config.hwndParent = reinterpret_cast<HWND>(owner);
  config.dwFlags = TDF_ENABLE_HYPERLINKS;
  config.dwCommonButtons = TDCBF_OK_BUTTON;
  config.pszWindowTitle = L"Error";
  config.pszMainIcon = TD_ERROR_ICON;
  config.pszContent = text.c_str();
  config.pfCallback = on_notification;
  config.lpCallbackData = reinterpret_cast<LONG_PTR>(&open_link);
  TaskDialogIndirect(&config, nullptr, nullptr, nullptr);
}

}  // namespace larkspire::desktop::shell::win32
