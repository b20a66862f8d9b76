#pragma once
// The windows of the user's session: the one in front, bringing one forward, whether a handle
// still names a window, and a window's title.

#include <cstdint>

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
  // GetForegroundWindow: the window in front, or none.
  virtual WindowHandle foreground_window() = 0;
  // SetForegroundWindow: true when the system brought it forward.
  virtual bool set_foreground_window(WindowHandle window) = 0;
  // IsWindow.
  virtual bool is_window(WindowHandle window) = 0;
  // GetWindowTextW: copies at most max_count - 1 UTF-16 units of the title and a zero unit into
  // buffer; answers the units copied, 0 for no title, no window or a failure.
  virtual int window_text(WindowHandle window, char16_t* buffer, int max_count) = 0;
};

}  // namespace larkspire::desktop::platform
