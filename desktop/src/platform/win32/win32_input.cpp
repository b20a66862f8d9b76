#include "larkspire/desktop/platform/win32/win32_input.hpp"

#include <windows.h>

#include <algorithm>
#include <array>
#include <vector>

#include "larkspire/core/secret.hpp"
#include "larkspire/core/unicode.hpp"

namespace larkspire::desktop::platform::win32 {
namespace {

constexpr int kTitleBufferUnits = 512;

HWND to_hwnd(WindowHandle window) {
  return reinterpret_cast<HWND>(native_value(window));
}

}  // namespace

unsigned Win32InputCalls::send_input(std::span<const KeyInput> inputs) {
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

std::int16_t Win32InputCalls::async_key_state(int virtual_key) {
  return GetAsyncKeyState(virtual_key);
}

WindowHandle Win32InputCalls::foreground_window() {
  return window_handle(reinterpret_cast<std::uintptr_t>(GetForegroundWindow()));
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

std::string Win32WindowSystem::window_title(WindowHandle window) {
  std::array<wchar_t, kTitleBufferUnits> buffer{};
  const int count = GetWindowTextW(to_hwnd(window), buffer.data(), kTitleBufferUnits);
  if (count < 1) return {};
  const std::size_t units =
      std::min<std::size_t>(static_cast<std::size_t>(count), kTitleBufferUnits - 1);
  return core::utf16_to_utf8(
      std::u16string_view(reinterpret_cast<const char16_t*>(buffer.data()), units));
}

}  // namespace larkspire::desktop::platform::win32
