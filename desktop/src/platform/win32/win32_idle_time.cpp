#include "larkspire/desktop/platform/win32/win32_idle_time.hpp"

#include <windows.h>

namespace larkspire::desktop::platform::win32 {

std::optional<std::uint32_t> Win32IdleCalls::last_input_tick() {
  LASTINPUTINFO info{};
  info.cbSize = sizeof(LASTINPUTINFO);
  static_assert(sizeof(LASTINPUTINFO) == 8);
  if (!GetLastInputInfo(&info)) return std::nullopt;
  return info.dwTime;
}

std::uint32_t Win32IdleCalls::tick_count() {
  return GetTickCount();
}

std::optional<std::chrono::milliseconds> Win32IdleTime::idle_time() {
  const std::optional<std::uint32_t> last_input = calls_.last_input_tick();
  if (!last_input) return std::nullopt;
  const std::uint32_t idle_ms = calls_.tick_count() - *last_input;
  return std::chrono::milliseconds(idle_ms);
}

}  // namespace larkspire::desktop::platform::win32
