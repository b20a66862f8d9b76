#include "larkspire/desktop/runtime/app_state.hpp"

#include <utility>

namespace larkspire::desktop {
namespace {

// One raise of the HTTP client's cancellation; lowered once, at the latest when it goes.
class CancelRaise {
 public:
  explicit CancelRaise(client::HttpClient& http) : http_(&http) { http.raise_cancel(); }
  CancelRaise(CancelRaise&& other) noexcept : http_(std::exchange(other.http_, nullptr)) {}
  CancelRaise& operator=(CancelRaise&&) = delete;
  ~CancelRaise() { lower(); }

  void lower() {
    if (http_ != nullptr) std::exchange(http_, nullptr)->lower_cancel();
  }

 private:
  client::HttpClient* http_;
};

}  // namespace

AppState::Guard& AppState::Guard::operator=(Guard&& other) noexcept {
  if (this != &other) {
    release();
    state_ = other.state_;
    other.state_ = nullptr;
  }
  return *this;
}

void AppState::Guard::release() {
  if (state_ == nullptr) return;
  AppState* state = state_;
  state_ = nullptr;
  state->hand_over();
}

AppState::AppState(TaskPool& executor, std::unique_ptr<client::Client> client)
    : executor_(executor), client_(std::move(client)) {}

void AppState::lock(UniqueFunction<void(Guard)> continuation) {
  {
    std::lock_guard lock(mutex_);
    if (held_) {
      waiters_.push_back(Waiter{std::move(continuation), nullptr});
      return;
    }
    held_ = true;
  }
  executor_.post(
      [this, continuation = std::move(continuation)]() mutable { continuation(Guard(this)); });
}

void AppState::lock_preempting(UniqueFunction<void(Guard)> continuation) {
  lock([raise = CancelRaise(client_->http()),
        continuation = std::move(continuation)](Guard guard) mutable {
    raise.lower();  // the continuation's own requests go through
    continuation(std::move(guard));
  });
}

AppState::Guard AppState::lock_blocking() {
  std::unique_lock lock(mutex_);
  if (!held_) {
    held_ = true;
    return Guard(this);
  }
  auto blocked = std::make_shared<BlockedWaiter>();
  waiters_.push_back(Waiter{{}, blocked});
  blocked->granted_signal.wait(lock, [&] { return blocked->granted; });
  return Guard(this);
}

std::size_t AppState::waiting() const {
  std::lock_guard lock(mutex_);
  return waiters_.size();
}

void AppState::hand_over() {
  Waiter next;
  {
    std::lock_guard lock(mutex_);
    if (waiters_.empty()) {
      held_ = false;
      return;
    }
    // The permit passes straight to the first waiter: held_ stays true, so nobody who starts
    // waiting now can overtake it.
    next = std::move(waiters_.front());
    waiters_.pop_front();
    if (next.blocked) {
      next.blocked->granted = true;
      next.blocked->granted_signal.notify_one();
      return;
    }
  }
  executor_.post(
      [this, continuation = std::move(next.continuation)]() mutable { continuation(Guard(this)); });
}

}  // namespace larkspire::desktop
