#include "relay/relay_controls.hpp"

#include <windows.h>

#include <array>
#include <vector>

#include "larkspire/desktop/platform/win32/tray_icon.hpp"
#include "larkspire/desktop/platform/win32/wide_text.hpp"
#include "larkspire/desktop/shell/win32/dpi_awareness.hpp"
#include "pagehost/win32/system_clipboard.hpp"
#include "support/test_support.hpp"

namespace larkspire::testing::relay {
namespace {

using nlohmann::json;

constexpr DWORD kMenuWaitMs = 10000;
constexpr std::array<const char*, 3> kTrayItems = {"open", "lock", "quit"};

json failed(std::string text) {
  return {{"error", std::move(text)}};
}

json window_state(HWND window) {
  RECT client{}, outer{};
  GetClientRect(window, &client);
  GetWindowRect(window, &outer);
  MINMAXINFO limits{};
  SendMessageW(window, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&limits));
  return {{"value",
           {{"visible", IsWindowVisible(window) != FALSE},
            {"minimized", IsIconic(window) != FALSE},
            {"width", client.right - client.left},
            {"height", client.bottom - client.top},
            {"outer_width", outer.right - outer.left},
            {"outer_height", outer.bottom - outer.top},
            {"min_width", limits.ptMinTrackSize.x},
            {"min_height", limits.ptMinTrackSize.y},
            {"dpi", desktop::shell::win32::window_dpi(reinterpret_cast<std::uintptr_t>(window))}}}};
}

// This process's top-level windows of a class.
std::vector<HWND> own_windows(const wchar_t* window_class) {
  std::vector<HWND> found;
  HWND next = nullptr;
  while ((next = FindWindowExW(nullptr, next, window_class, nullptr)) != nullptr) {
    DWORD process = 0;
    GetWindowThreadProcessId(next, &process);
    if (process == GetCurrentProcessId()) found.push_back(next);
  }
  return found;
}

HWND wait_for_menu() {
  const ULONGLONG deadline = GetTickCount64() + kMenuWaitMs;
  while (GetTickCount64() < deadline) {
    for (HWND menu : own_windows(L"#32768")) {
      if (IsWindowVisible(menu)) return menu;
    }
    Sleep(20);
  }
  return nullptr;
}

// Right-clicks the tray icon, then picks the item from its menu with the arrow keys.
json choose_from_tray(const json& args) {
  std::size_t position = 0;
  while (position < kTrayItems.size() && args.value("item", "") != kTrayItems[position]) {
    ++position;
  }
  if (position == kTrayItems.size()) return failed("no such tray item");
  using desktop::platform::win32::TrayIcon;
  // The tray's window is one of the program's hidden windows; the others ignore the message.
  for (HWND window : own_windows(L"LarkspireMessageWindow")) {
    PostMessageW(window, TrayIcon::kCallbackMessage, 1, WM_RBUTTONUP);
  }
  HWND menu = wait_for_menu();
  if (menu == nullptr) return failed("the tray menu did not open");
  for (std::size_t step = 0; step <= position; ++step) {
    PostMessageW(menu, WM_KEYDOWN, VK_DOWN, 0);
  }
  PostMessageW(menu, WM_KEYDOWN, VK_RETURN, 0);
  return {{"value", nullptr}};
}

json type_hotkey() {
  using desktop::platform::win32::testing::type_chord;
  if (!type_chord({VK_CONTROL, VK_MENU, 'A'})) return failed("SendInput refused the keys");
  return {{"value", nullptr}};
}

json system_command(HWND window, WPARAM command) {
  PostMessageW(window, WM_SYSCOMMAND, command, 0);
  return {{"value", nullptr}};
}

}  // namespace

json run_control(std::uintptr_t main_window, const std::string& name, const json& args) {
  HWND window = reinterpret_cast<HWND>(main_window);
  if (name == "window") return window_state(window);
  if (name == "close") return system_command(window, SC_CLOSE);
  if (name == "minimize") return system_command(window, SC_MINIMIZE);
  if (name == "restore") return system_command(window, SC_RESTORE);
  if (name == "resize") {
    SetWindowPos(window, nullptr, 0, 0, args.value("width", 0), args.value("height", 0),
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    return {{"value", nullptr}};
  }
  if (name == "close_window") {
    const std::wstring title = desktop::platform::win32::to_wide(args.value("title", ""));
    HWND other = FindWindowW(nullptr, title.c_str());
    if (other == nullptr) return failed("no window of that title");
    PostMessageW(other, WM_CLOSE, 0, 0);
    return {{"value", nullptr}};
  }
  if (name == "tray") return choose_from_tray(args);
  if (name == "hotkey") return type_hotkey();
  if (name == "clipboard") {
    desktop::CommandReply clipboard = read_system_clipboard();
    if (!clipboard) return failed(clipboard.error().text);
    return {{"value", json::parse(*clipboard)}};
  }
  return failed("no control " + name);
}

}  // namespace larkspire::testing::relay
