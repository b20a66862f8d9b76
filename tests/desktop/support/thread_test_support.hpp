#pragma once
// Helpers for tests of logic that starts threads: threads that the test can join and a wait on a
// condition in real time.

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "larkspire/desktop/platform/clock.hpp"
#include "larkspire/desktop/testing/fake/fake_clock.hpp"

namespace larkspire::desktop::testing {

// Starts real threads and joins them when asked or when it goes; refuses while refuse is set.
class JoinedThreads final : public platform::ThreadStarter {
 public:
  ~JoinedThreads() override { join_all(); }
  bool start(std::function<void()> body) override {
    std::lock_guard lock(mutex_);
    if (refuse) return false;
    threads_.emplace_back(std::move(body));
    return true;
  }
  void join_all() {
    std::vector<std::thread> threads;
    {
      std::lock_guard lock(mutex_);
      threads.swap(threads_);
    }
    for (std::thread& t : threads) t.join();
  }
  std::size_t started() {
    std::lock_guard lock(mutex_);
    return threads_.size();
  }
  bool refuse = false;

 private:
  std::mutex mutex_;
  std::vector<std::thread> threads_;
};

// Joins the threads while another thread keeps moving the clock on in steps, so that sleepers
// wake whenever they fall asleep.
inline void join_while_time_passes(JoinedThreads& threads, platform::fake::FakeClock& clock,
                                   std::chrono::milliseconds step) {
  std::atomic<bool> joined = false;
  std::thread ticker([&] {
    while (!joined) {
      clock.advance(step);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  threads.join_all();
  joined = true;
  ticker.join();
}

// Polls the condition in real time; false when it did not hold within the limit.
inline bool eventually(const std::function<bool()>& condition,
                       std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

}  // namespace larkspire::desktop::testing
