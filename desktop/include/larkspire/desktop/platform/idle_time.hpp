#pragma once
// The input activity of the user's session, as GetLastInputInfo and GetTickCount give it.

#include <cstdint>
#include <optional>

namespace larkspire::desktop::platform {

class IdleTime {
 public:
  virtual ~IdleTime() = default;
  // The tick (milliseconds, wrapping at 2^32) of the session's last input event; none when the
  // system could not tell.
  virtual std::optional<std::uint32_t> last_input_tick() = 0;
  // The current tick, on the same wrapping counter.
  virtual std::uint32_t tick_count() = 0;
};

}  // namespace larkspire::desktop::platform
