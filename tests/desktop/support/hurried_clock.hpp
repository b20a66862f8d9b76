#pragma once
// A clock for the integration logic run against a real platform layer, whose long waits are cut
// short.

#include <chrono>
#include <thread>

#include "larkspire/desktop/platform/clock.hpp"

namespace larkspire::desktop::testing {

// Real time, but sleeps of half a second or more last a hundredth of their length (30 s: 300 ms,
// a 500-ms poll: 5 ms); deadlines keep their real length.
class HurriedClock final : public platform::Clock {
 public:
  platform::TimePoint now() const override { return std::chrono::steady_clock::now(); }
  void sleep_for(std::chrono::milliseconds duration) override {
    if (duration >= std::chrono::milliseconds(500)) duration /= 100;
    std::this_thread::sleep_for(duration);
  }
};

}  // namespace larkspire::desktop::testing
