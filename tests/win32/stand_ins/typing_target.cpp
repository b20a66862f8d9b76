// A window that keystrokes are typed into, for the browser-engine tests: titled by its
// argument, it comes to the front and writes "ready" on standard output; the characters it
// receives are kept, and when it is closed it writes them as one JSON line {"typed": text}
// (Tab as \t, Enter as \r) and exits.
#include <windows.h>

#include <shellapi.h>

#include <cstdio>
#include <string>

#include "larkspire/desktop/platform/win32/wide_text.hpp"

namespace {

std::wstring typed;

void write_json_text(const std::string& text) {
  std::string out = "{\"typed\":\"";
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", c);
      out += escape;
    } else {
      out += static_cast<char>(c);
    }
  }
  out += "\"}\n";
  std::fputs(out.c_str(), stdout);
  std::fflush(stdout);
}

LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_CHAR:
      typed.push_back(static_cast<wchar_t>(wparam));
      return 0;
    case WM_CLOSE:
      write_json_text(larkspire::desktop::platform::win32::to_utf8(typed));
      DestroyWindow(window);
      return 0;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProcW(window, message, wparam, lparam);
  }
}

}  // namespace

int main() {
  int count = 0;
  wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
  const std::wstring title = count >= 2 ? arguments[1] : L"Typing target";
  LocalFree(arguments);

  WNDCLASSEXW description{};
  description.cbSize = sizeof(description);
  description.lpfnWndProc = procedure;
  description.hInstance = GetModuleHandleW(nullptr);
  description.lpszClassName = L"LarkspireTypingTarget";
  RegisterClassExW(&description);
  HWND window = CreateWindowExW(0, L"LarkspireTypingTarget", title.c_str(),
                                WS_OVERLAPPEDWINDOW | WS_VISIBLE, 60, 60, 320, 200, nullptr,
                                nullptr, GetModuleHandleW(nullptr), nullptr);
  if (window == nullptr) return 1;
  SetForegroundWindow(window);
  SetFocus(window);
  for (int tries = 0; tries < 250 && GetForegroundWindow() != window; ++tries) {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
    Sleep(20);
  }
  std::puts(GetForegroundWindow() == window ? "ready" : "not in front");
  std::fflush(stdout);

  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  return 0;
}
