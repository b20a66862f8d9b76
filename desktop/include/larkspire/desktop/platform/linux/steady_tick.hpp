#pragma once
// The wrapping millisecond counter that the Linux idle sources report their ticks on.

#include <chrono>
#include <cstdint>

namespace larkspire::desktop::platform::linux_os {

// Milliseconds of the steady clock, wrapping at 2^32.
inline std::uint32_t steady_tick() {
  auto since_start = std::chrono::steady_clock::now().time_since_epoch();
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since_start).count();
  return static_cast<std::uint32_t>(ms);
}

// The tick so many milliseconds before now.
inline std::uint32_t tick_before_now(std::uint64_t idle_ms) {
  return static_cast<std::uint32_t>(steady_tick() - static_cast<std::uint32_t>(idle_ms));
}

}  // namespace larkspire::desktop::platform::linux_os
