/*
 * Thin wrappers that pass windows around as plain integers and turn them back into Win32 handles
 * at each call, to read or switch the foreground window and to read a window's title.
 */
#include "larkspire/desktop/platform/win32/desktop_windows.hpp"

#include <windows.h>

#include "larkspire/desktop/platform/win32/wide_text.hpp"

namespace larkspire::desktop::platform::win32 {
namespace {

HWND to_hwnd(std::uintptr_t window) {
  return reinterpret_cast<HWND>(window);
}

}  // namespace

std::uintptr_t foreground_window() {
  return reinterpret_cast<std::uintptr_t>(GetForegroundWindow());
}

bool set_foreground_window(std::uintptr_t window) {
  return SetForegroundWindow(to_hwnd(window)) != FALSE;
}

bool is_window(std::uintptr_t window) {
  // A zero handle is rejected before the system is asked, so is_window(0) is false.
  return window != 0 && IsWindow(to_hwnd(window));
}

std::string window_title(std::uintptr_t window) {
  constexpr int kUnits = 512;
  wchar_t buffer[kUnits];
  const int length = GetWindowTextW(to_hwnd(window), buffer, kUnits);
  // A length of 0 covers both an empty title and a failed call, and either gives an empty string;
  // longer titles are cut to 511 units.
  if (length < 1) return {};
  return to_utf8(std::wstring_view(buffer, static_cast<std::size_t>(length)));
}

}  // namespace larkspire::desktop::platform::win32
