#pragma once
// The async runtime: a pool for command tasks and a separate pool for blocking work (keystroke
// typing), so that long blocking work never holds up the command tasks.

#include <algorithm>
#include <cstddef>
#include <thread>

#include "larkspire/desktop/runtime/task_pool.hpp"

namespace larkspire::desktop {

struct RuntimeSettings {
  std::size_t task_threads = std::max<std::size_t>(2, std::thread::hardware_concurrency());
  std::size_t blocking_threads = 2;
};

class Runtime {
 public:
  explicit Runtime(RuntimeSettings settings = {})
      : blocking_(settings.blocking_threads), tasks_(settings.task_threads) {}

  TaskPool& tasks() { return tasks_; }
  TaskPool& blocking() { return blocking_; }

 private:
  // Destroyed in reverse: the task pool drains first, and its tasks may still hand work to the
  // blocking pool.
  TaskPool blocking_;
  TaskPool tasks_;
};

}  // namespace larkspire::desktop
