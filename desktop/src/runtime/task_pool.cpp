#include "larkspire/desktop/runtime/task_pool.hpp"

namespace larkspire::desktop {

TaskPool::TaskPool(std::size_t threads) {
  if (threads == 0) threads = 1;
  workers_.reserve(threads);
  for (std::size_t i = 0; i < threads; ++i) workers_.emplace_back([this] { work(); });
}

TaskPool::~TaskPool() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (std::thread& worker : workers_) worker.join();
}

void TaskPool::post(Task task) {
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(task));
  }
  wake_.notify_one();
}

void TaskPool::work() {
  for (;;) {
    Task task;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      // A worker leaves only when nothing is queued; one still running a task picks up
      // whatever that task posts.
      if (queue_.empty()) return;
      task = std::move(queue_.front());
      queue_.pop_front();
    }
    try {
      task();
    } catch (...) {
      // The task's owner answers for its own failures; the worker keeps serving.
    }
  }
}

Completion& Completion::operator=(Completion&& other) noexcept {
  if (this != &other) {
    finish();
    state_ = std::move(other.state_);
  }
  return *this;
}

void Completion::finish() {
  if (!state_) return;
  {
    std::lock_guard lock(state_->mutex);
    state_->done = true;
  }
  state_->done_signal.notify_all();
  state_.reset();
}

void run_to_completion(TaskPool& pool, UniqueFunction<void(Completion)> start) {
  auto state = std::make_shared<Completion::State>();
  pool.post([start = std::move(start), completion = Completion(state)]() mutable {
    start(std::move(completion));
  });
  std::unique_lock lock(state->mutex);
  state->done_signal.wait(lock, [&] { return state->done; });
}

}  // namespace larkspire::desktop
