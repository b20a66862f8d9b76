#include "larkspire/desktop/platform/linux/x11_idle.hpp"

#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>

#include "larkspire/desktop/platform/linux/steady_tick.hpp"

namespace larkspire::desktop::platform::linux_os {

std::uint32_t X11IdleTime::tick_count() {
  return steady_tick();
}

std::optional<std::uint32_t> X11IdleTime::last_input_tick() {
  std::optional<std::uint64_t> idle = idle_milliseconds();
  if (!idle) return std::nullopt;
  return tick_before_now(*idle);
}

std::optional<std::uint64_t> X11IdleTime::idle_milliseconds() {
  std::lock_guard lock(display_.lock());
  Display* display = display_.get();
  int event_base = 0, error_base = 0;
  if (!XScreenSaverQueryExtension(display, &event_base, &error_base)) return std::nullopt;
  XScreenSaverInfo* info = XScreenSaverAllocInfo();
  if (info == nullptr) return std::nullopt;
  X11ErrorTrap trap(display);
  Status ok = XScreenSaverQueryInfo(display, display_.root(), info);
  std::optional<std::uint64_t> idle;
  if (trap.sync() == 0 && ok != 0) idle = info->idle;
  XFree(info);
  return idle;
}

}  // namespace larkspire::desktop::platform::linux_os
