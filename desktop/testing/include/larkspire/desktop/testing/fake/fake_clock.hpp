#pragma once
// A clock whose time moves only when a test advances it, and threads that start at once.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>

#include "larkspire/desktop/platform/clock.hpp"

namespace larkspire::desktop::platform::fake {

class FakeClock final : public Clock {
 public:
  TimePoint now() const override;
  // Blocks until advance has moved the time to the wake time (now + duration). A sleep shorter
  // than the instant limit moves the time on itself and returns at once.
  void sleep_for(std::chrono::milliseconds duration) override;

  // Sleeps below the limit (none by default) do not wait for advance: typing pauses, say,
  // while a watcher's longer sleep still waits for the test.
  void set_instant_below(std::chrono::milliseconds limit);

  // Moves the time on and wakes the sleepers whose time has come.
  void advance(std::chrono::milliseconds duration);
  // Blocks until at least count threads are asleep in sleep_for.
  void wait_for_sleepers(std::size_t count);
  std::size_t sleepers() const;
  // The sum of every duration slept so far.
  std::chrono::milliseconds total_slept() const;

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  TimePoint now_{};
  std::size_t sleepers_ = 0;
  std::chrono::milliseconds total_slept_{0};
  std::chrono::milliseconds instant_below_{0};
};

// A clock that never blocks: sleeping only moves its time on. For code that sleeps on the
// calling thread of a test.
class SteppingClock final : public Clock {
 public:
  TimePoint now() const override;
  void sleep_for(std::chrono::milliseconds duration) override;
  std::chrono::milliseconds total_slept() const;

 private:
  mutable std::mutex mutex_;
  TimePoint now_{};
  std::chrono::milliseconds total_slept_{0};
};

// Starts real detached threads, or refuses while refuse is set.
class FakeThreads final : public ThreadStarter {
 public:
  bool start(std::function<void()> body) override;
  void set_refuse(bool refuse);
  std::size_t started() const;
  // Blocks until every thread started has returned.
  void wait_until_finished();

 private:
  mutable std::mutex mutex_;
  std::condition_variable finished_;
  bool refuse_ = false;
  std::size_t started_ = 0;
  std::size_t running_ = 0;
};

}  // namespace larkspire::desktop::platform::fake
