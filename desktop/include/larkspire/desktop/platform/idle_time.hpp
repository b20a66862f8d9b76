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
  // Whether this session can tell its idle time at all; asked after last_input_tick gave none,
  // to tell a passing failure from a desktop that offers no source.
  virtual bool available() { return true; }
};

}  // namespace larkspire::desktop::platform
