#include "larkspire/desktop/testing/fake/fake_clock.hpp"

#include <thread>

namespace larkspire::desktop::platform::fake {

TimePoint FakeClock::now() const {
  std::lock_guard lock(mutex_);
  return now_;
}

void FakeClock::sleep_for(std::chrono::milliseconds duration) {
  std::unique_lock lock(mutex_);
  TimePoint wake = now_ + duration;
  total_slept_ += duration;
  if (duration < instant_below_) {
    now_ = wake;
    changed_.notify_all();
    return;
  }
  ++sleepers_;
  changed_.notify_all();
  changed_.wait(lock, [&] { return now_ >= wake; });
  --sleepers_;
  changed_.notify_all();
}

void FakeClock::set_instant_below(std::chrono::milliseconds limit) {
  std::lock_guard lock(mutex_);
  instant_below_ = limit;
}

void FakeClock::advance(std::chrono::milliseconds duration) {
  std::lock_guard lock(mutex_);
  now_ += duration;
  changed_.notify_all();
}

void FakeClock::wait_for_sleepers(std::size_t count) {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return sleepers_ >= count; });
}

std::size_t FakeClock::sleepers() const {
  std::lock_guard lock(mutex_);
  return sleepers_;
}

std::chrono::milliseconds FakeClock::total_slept() const {
  std::lock_guard lock(mutex_);
  return total_slept_;
}

TimePoint SteppingClock::now() const {
  std::lock_guard lock(mutex_);
  return now_;
}

void SteppingClock::sleep_for(std::chrono::milliseconds duration) {
  std::lock_guard lock(mutex_);
  now_ += duration;
  total_slept_ += duration;
}

std::chrono::milliseconds SteppingClock::total_slept() const {
  std::lock_guard lock(mutex_);
  return total_slept_;
}

bool FakeThreads::start(std::function<void()> body) {
  {
    std::lock_guard lock(mutex_);
    if (refuse_) return false;
    ++started_;
    ++running_;
  }
  std::thread([this, body = std::move(body)] {
    body();
    std::lock_guard lock(mutex_);
    --running_;
    finished_.notify_all();
  }).detach();
  return true;
}

void FakeThreads::wait_until_finished() {
  std::unique_lock lock(mutex_);
  finished_.wait(lock, [&] { return running_ == 0; });
}

void FakeThreads::set_refuse(bool refuse) {
  std::lock_guard lock(mutex_);
  refuse_ = refuse;
}

std::size_t FakeThreads::started() const {
  std::lock_guard lock(mutex_);
  return started_;
}

}  // namespace larkspire::desktop::platform::fake
