#pragma once
// Other programs' windows: the one in front, bringing one forward, whether a handle is still a
// window, and window titles. Handles are HWND values; 0 is no window.

#include <cstdint>
#include <string>

namespace larkspire::desktop::platform::win32 {

// GetForegroundWindow; 0 when no window is in front.
std::uintptr_t foreground_window();

// SetForegroundWindow; false when the system refused.
bool set_foreground_window(std::uintptr_t window);

// IsWindow.
bool is_window(std::uintptr_t window);

// GetWindowTextW with room for 511 units; empty when there is no title or no window.
std::string window_title(std::uintptr_t window);

}  // namespace larkspire::desktop::platform::win32
