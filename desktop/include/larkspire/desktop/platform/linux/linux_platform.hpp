#pragma once
// The Linux platform layer in one piece: every interface of platform::Platform on X11, GTK,
// the session bus (tray) and xfreerdp, owned by one object for the life of the program.
//
// Order at start-up, on the main thread:
//   1. init_x11_threads() (x11_display.hpp), before GTK or anything else talks to X;
//   2. gtk_init_check;
//   3. construct LinuxPlatform, then hand platform() to setup_integrations.
// Without an X display (a Wayland session without Xwayland) the window, keyboard, idle and
// hotkey parts answer as a system with none: no window in front, no keystroke sent, no idle
// time, the hotkey refused. The clipboard and the tray work through GTK either way.

#include <memory>
#include <optional>
#include <string>

#include "larkspire/desktop/platform/platform.hpp"

namespace larkspire::desktop::platform::linux_os {

struct LinuxPlatformOptions {
  // The application's icon as an image file, for the tray; none: the tray shows no image.
  std::optional<std::string> icon_path;
  // The program started for Remote Desktop, looked up on PATH.
  std::string remote_desktop_program = "xfreerdp";
};

class LinuxPlatform {
 public:
  // On the GTK main thread, after gtk_init_check.
  explicit LinuxPlatform(LinuxPlatformOptions options = {});
  ~LinuxPlatform();
  LinuxPlatform(const LinuxPlatform&) = delete;
  LinuxPlatform& operator=(const LinuxPlatform&) = delete;

  Platform& platform();
  // Whether an X display was found.
  bool has_x_display() const;

 private:
  // The X11, GTK, bus and xfreerdp pieces, out of this header (X11's headers define macros).
  class Parts;
  std::unique_ptr<Parts> parts_;
};

}  // namespace larkspire::desktop::platform::linux_os
