#pragma once
// A fixed set of worker threads that run posted tasks in the order they were posted, and the way
// for a thread of our own to run work on a pool to its end.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "larkspire/desktop/runtime/unique_function.hpp"

namespace larkspire::desktop {

class TaskPool {
 public:
  explicit TaskPool(std::size_t threads);
  // Runs everything still queued, including what those tasks post, then joins the workers.
  ~TaskPool();
  TaskPool(const TaskPool&) = delete;
  TaskPool& operator=(const TaskPool&) = delete;

  // Queues the task; a worker runs it. An exception that escapes a task ends only that task.
  void post(Task task);

 private:
  void work();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Task> queue_;
  bool stopping_ = false;
  std::vector<std::thread> workers_;
};

// Marks the end of work started by run_to_completion: the work is complete when the Completion,
// handed along from task to task as the work continues, is let go.
class Completion {
 public:
  Completion(Completion&& other) noexcept : state_(std::move(other.state_)) {}
  Completion& operator=(Completion&& other) noexcept;
  Completion(const Completion&) = delete;
  Completion& operator=(const Completion&) = delete;
  ~Completion() { finish(); }

 private:
  struct State {
    std::mutex mutex;
    std::condition_variable done_signal;
    bool done = false;
  };
  explicit Completion(std::shared_ptr<State> state) : state_(std::move(state)) {}
  void finish();

  std::shared_ptr<State> state_;
  friend void run_to_completion(TaskPool& pool, UniqueFunction<void(Completion)> start);
};

// Posts start to the pool and blocks the calling thread until the Completion given to start is
// let go. Only for threads of our own: a pool worker that called it could wait for itself.
void run_to_completion(TaskPool& pool, UniqueFunction<void(Completion)> start);

}  // namespace larkspire::desktop
