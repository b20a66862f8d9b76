#pragma once
// What the integration logic needs around it in the Windows tests: a clock whose long waits are
// cut short, and shutdown hooks that only keep their steps.

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>

#include "larkspire/desktop/integrations/shutdown_hooks.hpp"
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

class KeptHooks final : public integrations::ShutdownHooks {
 public:
  std::uint64_t add(std::function<void()> step) override {
    std::lock_guard lock(mutex_);
    steps_.emplace(next_, std::move(step));
    return next_++;
  }
  void remove(std::uint64_t id) override {
    std::lock_guard lock(mutex_);
    steps_.erase(id);
  }
  std::size_t pending() const {
    std::lock_guard lock(mutex_);
    return steps_.size();
  }

 private:
  mutable std::mutex mutex_;
  std::uint64_t next_ = 1;
  std::map<std::uint64_t, std::function<void()>> steps_;
};

}  // namespace larkspire::desktop::platform::win32::testing
