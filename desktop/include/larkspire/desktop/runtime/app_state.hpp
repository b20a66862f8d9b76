#pragma once
// The application's shared session state: the one Client behind a lock with one permit. The lock
// is granted strictly in the order of waiting. A task that waits does not hold a worker: its
// continuation is queued on the lock and posted to the pool when its turn comes.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>

#include "larkspire/client/client.hpp"
#include "larkspire/desktop/runtime/task_pool.hpp"
#include "larkspire/desktop/runtime/unique_function.hpp"

namespace larkspire::desktop {

class AppState {
 public:
  // The holder of the permit. Releasing it (or letting it go) hands the permit to the next
  // waiter.
  class Guard {
   public:
    Guard(Guard&& other) noexcept : state_(other.state_) { other.state_ = nullptr; }
    Guard& operator=(Guard&& other) noexcept;
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;
    ~Guard() { release(); }

    client::Client& client() { return *state_->client_; }
    bool held() const { return state_ != nullptr; }
    void release();

   private:
    friend class AppState;
    explicit Guard(AppState* state) : state_(state) {}
    AppState* state_;
  };

  // Continuations run on executor.
  AppState(TaskPool& executor, std::unique_ptr<client::Client> client);
  AppState(const AppState&) = delete;
  AppState& operator=(const AppState&) = delete;

  // Queues the continuation; it runs on the executor with the permit once every earlier waiter
  // has had it.
  void lock(UniqueFunction<void(Guard)> continuation);
  // The same for locking the session, which must not wait behind a slow sync: from now until
  // the continuation gets the permit, cancellation is raised on the client's HTTP client. Only
  // operations run with client::OnCancel::Stop notice it and end early; every other holder or
  // earlier waiter runs to its end before the continuation.
  void lock_preempting(UniqueFunction<void(Guard)> continuation);
  // Waits on the calling thread, in the same queue. For threads of our own, never a pool
  // worker.
  Guard lock_blocking();

  // How many are waiting for the permit (not counting its holder).
  std::size_t waiting() const;

 private:
  struct BlockedWaiter {
    std::condition_variable granted_signal;
    bool granted = false;
  };
  struct Waiter {
    UniqueFunction<void(Guard)> continuation;  // or, for a blocked thread:
    std::shared_ptr<BlockedWaiter> blocked;
  };

  void hand_over();

  TaskPool& executor_;
  std::unique_ptr<client::Client> client_;
  mutable std::mutex mutex_;
  bool held_ = false;
  std::deque<Waiter> waiters_;
};

}  // namespace larkspire::desktop
