#include "larkspire/desktop/platform/linux/x11_idle.hpp"

#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>

namespace larkspire::desktop::platform::linux_os {

std::optional<std::chrono::milliseconds> X11IdleTime::idle_time() {
  std::lock_guard lock(display_.lock());
  Display* display = display_.get();
  int event_base = 0, error_base = 0;
  if (!XScreenSaverQueryExtension(display, &event_base, &error_base)) return std::nullopt;
  XScreenSaverInfo* info = XScreenSaverAllocInfo();
  if (info == nullptr) return std::nullopt;
  X11ErrorTrap trap(display);
  Status ok = XScreenSaverQueryInfo(display, display_.root(), info);
  std::optional<std::chrono::milliseconds> idle;
  if (trap.sync() == 0 && ok != 0) idle = std::chrono::milliseconds(info->idle);
  XFree(info);
  return idle;
}

}  // namespace larkspire::desktop::platform::linux_os
