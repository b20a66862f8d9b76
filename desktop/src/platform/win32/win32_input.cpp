#include "larkspire/desktop/platform/win32/win32_input.hpp"

#include <windows.h>

#include <vector>

#include "larkspire/core/secret.hpp"

namespace larkspire::desktop::platform::win32 {
namespace {

HWND to_hwnd(WindowHandle window) {
  return reinterpret_cast<HWND>(native_value(window));
}

}  // namespace

unsigned Win32Keyboard::send_input(std::span<const KeyInput> inputs) {
  if (inputs.empty()) return 0;
  std::vector<INPUT> records(inputs.size());
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    INPUT& record = records[i];
    record = INPUT{};
    record.type = INPUT_KEYBOARD;
    record.ki.wVk = inputs[i].virtual_key;
    record.ki.wScan = inputs[i].scan;
    record.ki.dwFlags = inputs[i].flags;
    record.ki.time = 0;
    record.ki.dwExtraInfo = 0;
  }
  const UINT inserted = SendInput(static_cast<UINT>(records.size()), records.data(), sizeof(INPUT));
  // The records may carry a password's UTF-16 units.
  core::wipe_bytes(records.data(), records.size() * sizeof(INPUT));
  return inserted;
}

std::int16_t Win32Keyboard::async_key_state(int virtual_key) {
  return GetAsyncKeyState(virtual_key);
}

WindowHandle Win32WindowSystem::foreground_window() {
  return window_handle(reinterpret_cast<std::uintptr_t>(GetForegroundWindow()));
}

bool Win32WindowSystem::set_foreground_window(WindowHandle window) {
  return SetForegroundWindow(to_hwnd(window)) != FALSE;
}

bool Win32WindowSystem::is_window(WindowHandle window) {
  return window != WindowHandle::none && IsWindow(to_hwnd(window)) != FALSE;
}

int Win32WindowSystem::window_text(WindowHandle window, char16_t* buffer, int max_count) {
  static_assert(sizeof(wchar_t) == sizeof(char16_t));
  return GetWindowTextW(to_hwnd(window), reinterpret_cast<wchar_t*>(buffer), max_count);
}

}  // namespace larkspire::desktop::platform::win32
