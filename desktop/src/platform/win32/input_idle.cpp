/*
 * Milliseconds since the last user input, found by unsigned subtraction so a wrap of the 32-bit
 * tick count still gives the right gap.
 */
#include "larkspire/desktop/platform/win32/input_idle.hpp"

#include <windows.h>

namespace larkspire::desktop::platform::win32 {

std::optional<std::uint32_t> idle_milliseconds() {
  LASTINPUTINFO info{};
  info.cbSize = sizeof(LASTINPUTINFO);
  if (!GetLastInputInfo(&info)) return std::nullopt;
  return static_cast<std::uint32_t>(GetTickCount() - info.dwTime);
}

}  // namespace larkspire::desktop::platform::win32
