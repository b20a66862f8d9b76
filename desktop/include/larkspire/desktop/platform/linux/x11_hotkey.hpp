#pragma once
// A system-wide key combination as a passive key grab on the root window, on an X connection of
// its own whose events the GLib main loop (the shell's main thread) reads.

#include <functional>
#include <memory>

#include "larkspire/desktop/platform/hotkey.hpp"
#include "larkspire/desktop/platform/linux/x11_display.hpp"

namespace larkspire::desktop::platform::linux_os {

// The X protocol's BadAccess: another client holds the grab.
inline constexpr std::uint32_t kBadAccess = 10;

class X11Hotkey final : public Hotkey {
 public:
  X11Hotkey() = default;
  ~X11Hotkey() override;
  X11Hotkey(const X11Hotkey&) = delete;
  X11Hotkey& operator=(const X11Hotkey&) = delete;

  // On the main thread. Grabs the combination in every CapsLock and NumLock state and calls
  // on_press from the main loop for each press; releases are dropped, and with no_repeat so is
  // the auto-repeat of a held key. An error when there is no X display (a Wayland session
  // without one), when another client holds the combination, or when a combination is
  // registered already.
  core::Result<core::Ok, OsError> register_hotkey(KeyChord chord, bool no_repeat,
                                                  std::function<void()> on_press) override;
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
  bool no_repeat_ = true;
  bool down_ = false;
};

}  // namespace larkspire::desktop::platform::linux_os
