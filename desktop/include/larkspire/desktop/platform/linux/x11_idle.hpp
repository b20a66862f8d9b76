#pragma once
// The input activity of the user's session from the XScreenSaver extension, presented as the
// tick of the last input on a wrapping millisecond counter.

#include <cstdint>
#include <optional>

#include "larkspire/desktop/platform/idle_time.hpp"
#include "larkspire/desktop/platform/linux/x11_display.hpp"

namespace larkspire::desktop::platform::linux_os {

class X11IdleTime final : public IdleTime {
 public:
  explicit X11IdleTime(X11Display& display) : display_(display) {}

  // The current tick less the server's idle time; none without the extension.
  std::optional<std::uint32_t> last_input_tick() override;
  // Milliseconds of the steady clock, wrapping at 2^32.
  std::uint32_t tick_count() override;

  // Milliseconds since the last input; none when the server cannot tell.
  std::optional<std::uint64_t> idle_milliseconds();

 private:
  X11Display& display_;
};

}  // namespace larkspire::desktop::platform::linux_os
