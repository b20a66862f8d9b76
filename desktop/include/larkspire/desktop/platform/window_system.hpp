#pragma once
// The windows of the user's session: the one in front, bringing one forward, whether a handle
// still names a window, and a window's title.

#include <cstdint>
#include <string>

namespace larkspire::desktop::platform {

// A native window handle (an HWND, an X11 window id), compared by value; none is the null
// handle.
enum class WindowHandle : std::uintptr_t { none = 0 };

inline WindowHandle window_handle(std::uintptr_t native) {
  return WindowHandle{native};
}
inline std::uintptr_t native_value(WindowHandle window) {
  return static_cast<std::uintptr_t>(window);
}

class WindowSystem {
 public:
  virtual ~WindowSystem() = default;
  // The window in front, or none.
  virtual WindowHandle foreground_window() = 0;
  // Asks the system to bring the window forward; true when it did.
  virtual bool set_foreground_window(WindowHandle window) = 0;
  // Whether the handle still names a window.
  virtual bool is_window(WindowHandle window) = 0;
  // The window's title as well-formed UTF-8; empty for no title, no window or a failure.
  virtual std::string window_title(WindowHandle window) = 0;
};

}  // namespace larkspire::desktop::platform
