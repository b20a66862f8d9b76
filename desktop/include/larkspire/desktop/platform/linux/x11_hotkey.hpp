#pragma once
// The global hotkey Ctrl+Alt+A as a passive key grab on the root window, on a connection of its
// own whose events the GLib main loop (the shell's main thread) reads.

#include <functional>
#include <memory>

#include "larkspire/desktop/platform/linux/x11_display.hpp"

namespace larkspire::desktop::platform::linux {

class X11Hotkey {
 public:
  X11Hotkey() = default;
  ~X11Hotkey();
  X11Hotkey(const X11Hotkey&) = delete;
  X11Hotkey& operator=(const X11Hotkey&) = delete;

  // Grabs Ctrl+Alt+A (with every NumLock and CapsLock state) and calls on_press on the main
  // loop's thread for each press; releases and auto-repeat are dropped. False when there is no
  // X display, when another client holds the combination, or when one is registered already.
  bool register_hotkey(std::function<void()> on_press);
  void unregister();

  // Reads what the connection has queued; the main loop calls it when the connection is readable.
  void read_events();

 private:
  std::unique_ptr<X11Display> display_;
  std::function<void()> on_press_;
  unsigned source_ = 0;
  int keycode_ = 0;
  unsigned modifiers_ = 0;
  unsigned ignored_ = 0;  // CapsLock and NumLock
  bool down_ = false;
};

}  // namespace larkspire::desktop::platform::linux
