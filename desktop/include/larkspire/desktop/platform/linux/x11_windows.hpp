#pragma once
// Top-level windows of the X server: the one in front, its title, whether it still exists, and
// bringing one to the front.

#include <cstdint>
#include <optional>
#include <string>

#include "larkspire/desktop/platform/linux/x11_display.hpp"

namespace larkspire::desktop::platform::linux {

// An X11 window id; 0 is none.
using X11Window = std::uintptr_t;

class X11Windows {
 public:
  explicit X11Windows(X11Display& display) : display_(display) {}

  // The window manager's active window (_NET_ACTIVE_WINDOW); without one, the top-level window
  // that holds the input focus. None when no window is in front.
  std::optional<X11Window> foreground();
  // _NET_WM_NAME as UTF-8, else WM_NAME converted to UTF-8; empty for no title or no window.
  std::string title(X11Window window);
  bool exists(X11Window window);
  // Asks the window manager to activate the window (_NET_ACTIVE_WINDOW message); without one,
  // raises it and gives it the input focus. False when the window does not exist.
  bool bring_to_front(X11Window window);

 private:
  X11Window focus_top_level();
  X11Display& display_;
};

}  // namespace larkspire::desktop::platform::linux
