#pragma once
// Steady time and sleeping, and the starting of detached threads: seams so that timers and
// threads can be driven by tests.

#include <chrono>
#include <functional>
#include <system_error>
#include <thread>

namespace larkspire::desktop::platform {

using TimePoint = std::chrono::steady_clock::time_point;

class Clock {
 public:
  virtual ~Clock() = default;
  virtual TimePoint now() const = 0;
  virtual void sleep_for(std::chrono::milliseconds duration) = 0;
};

class SystemClock final : public Clock {
 public:
  TimePoint now() const override { return std::chrono::steady_clock::now(); }
  void sleep_for(std::chrono::milliseconds duration) override {
    std::this_thread::sleep_for(duration);
  }
};

class ThreadStarter {
 public:
  virtual ~ThreadStarter() = default;
  // Runs body on a new detached thread; false when the thread could not be started.
  virtual bool start(std::function<void()> body) = 0;
};

class SystemThreads final : public ThreadStarter {
 public:
  bool start(std::function<void()> body) override {
    try {
      std::thread(std::move(body)).detach();
      return true;
    } catch (const std::system_error&) {
      return false;
    }
  }
};

}  // namespace larkspire::desktop::platform
