#pragma once
// The Linux platform layer in one piece: every interface of platform::Platform on X11, GTK,
// the session bus (tray) and xfreerdp, owned by one object for the life of the program.
//
// Order at start-up, on the main thread:
//   1. init_x11_threads() (x11_display.hpp), before GTK or anything else talks to X;
//   2. gtk_init_check;
//   3. make_linux_platform, then hand platform() to setup_integrations.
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
  virtual ~LinuxPlatform() = default;
  virtual Platform& platform() = 0;
  // Whether an X display was found.
  virtual bool has_x_display() const = 0;
};

// On the GTK main thread, after gtk_init_check.
std::unique_ptr<LinuxPlatform> make_linux_platform(LinuxPlatformOptions options = {});

}  // namespace larkspire::desktop::platform::linux_os
