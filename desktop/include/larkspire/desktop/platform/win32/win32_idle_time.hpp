#pragma once
// The session's idle time as GetLastInputInfo and GetTickCount give it: the tick count of the
// last input event, and the current tick count, on a millisecond counter that wraps at 2^32.

#include <chrono>
#include <cstdint>
#include <optional>

#include "larkspire/desktop/platform/idle_time.hpp"

namespace larkspire::desktop::platform::win32 {

// The two calls, as an interface so that tests can follow them and choose the ticks.
class IdleCalls {
 public:
  virtual ~IdleCalls() = default;
  // GetLastInputInfo with a LASTINPUTINFO whose size member is 8: its dwTime, or none when the
  // call fails.
  virtual std::optional<std::uint32_t> last_input_tick() = 0;
  // GetTickCount.
  virtual std::uint32_t tick_count() = 0;
};

class Win32IdleCalls final : public IdleCalls {
 public:
  std::optional<std::uint32_t> last_input_tick() override;
  std::uint32_t tick_count() override;
};

class Win32IdleTime final : public IdleTime {
 public:
  explicit Win32IdleTime(IdleCalls& calls) : calls_(calls) {}

  // GetLastInputInfo, then GetTickCount less its tick as an unsigned 32-bit difference (right
  // when the counter wrapped in between); none, without GetTickCount, when the first call fails.
  std::optional<std::chrono::milliseconds> idle_time() override;

 private:
  IdleCalls& calls_;
};

}  // namespace larkspire::desktop::platform::win32
