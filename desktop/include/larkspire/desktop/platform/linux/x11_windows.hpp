#pragma once
// Top-level windows of the X server: the one in front, its title, whether it still exists, and
// bringing one to the front.

#include <cstdint>
#include <optional>
#include <string>

#include "larkspire/core/unicode.hpp"
#include "larkspire/desktop/platform/linux/x11_display.hpp"
#include "larkspire/desktop/platform/window_system.hpp"

namespace larkspire::desktop::platform::linux_os {

// An X11 window id; 0 is none.
using X11Window = std::uintptr_t;

class X11Windows final : public WindowSystem {
 public:
  explicit X11Windows(X11Display& display) : display_(display) {}

  WindowHandle foreground_window() override;
  bool set_foreground_window(WindowHandle window) override {
    return bring_to_front(native_value(window));
  }
  bool is_window(WindowHandle window) override { return exists(native_value(window)); }
  // The title, its ill-formed bytes (if any) replaced.
  std::string window_title(WindowHandle window) override {
    return core::to_well_formed_utf8(title(native_value(window)));
  }

  // The window manager's active window (_NET_ACTIVE_WINDOW); without one, the top-level window
  // that holds the input focus. None when no window is in front.
  std::optional<X11Window> foreground();
  // _NET_WM_NAME as UTF-8, else WM_NAME converted to UTF-8; empty for no title or no window.
  std::string title(X11Window window);
  bool exists(X11Window window);
  // Asks the window manager to activate the window (_NET_ACTIVE_WINDOW message); without one,
  // raises it and gives it the input focus. False when the request failed.
  bool bring_to_front(X11Window window);

 private:
  X11Window focus_top_level();
  X11Display& display_;
};

}  // namespace larkspire::desktop::platform::linux_os
