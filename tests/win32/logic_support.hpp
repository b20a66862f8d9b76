#pragma once
// A clock for the integration logic in the Windows tests, whose long waits are cut short.

#include <chrono>
#include <thread>

#include "larkspire/desktop/platform/clock.hpp"

namespace larkspire::desktop::platform::win32::testing {

// Real time, but sleeps of a second or more last a hundredth of their length (30 s: 300 ms).
class HurriedClock final : public Clock {
 public:
  TimePoint now() const override { return std::chrono::steady_clock::now(); }
  void sleep_for(std::chrono::milliseconds duration) override {
    if (duration >= std::chrono::seconds(1)) duration /= 100;
    std::this_thread::sleep_for(duration);
  }
};

}  // namespace larkspire::desktop::platform::win32::testing
