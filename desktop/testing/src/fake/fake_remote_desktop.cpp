#include "larkspire/desktop/testing/fake/fake_remote_desktop.hpp"

#include <condition_variable>

namespace larkspire::desktop::platform::fake {

struct FakeRemoteDesktop::Shared {
  mutable std::mutex mutex;
  mutable std::condition_variable changed;
  std::vector<Session> sessions;
  std::vector<std::size_t> started;  // session numbers in start order
  std::optional<std::string> prepare_error;
  std::optional<OsError> start_error;
  std::optional<OsError> question_error;
  bool end_at_once = false;
  std::function<void(const Session&)> on_start;
};

class FakeRemoteDesktop::Client final : public RemoteDesktopClient {
 public:
  Client(std::shared_ptr<Shared> shared, std::size_t index)
      : shared_(std::move(shared)), index_(index) {}
  ~Client() override {
    std::lock_guard lock(shared_->mutex);
    shared_->sessions[index_].handles_closed = true;
    shared_->changed.notify_all();
  }

  core::Result<core::Ok, OsError> start() override {
    std::function<void(const Session&)> hook;
    Session record;
    {
      std::lock_guard lock(shared_->mutex);
      if (shared_->start_error) return core::fail(*shared_->start_error);
      Session& session = shared_->sessions[index_];
      session.started = true;
      session.ended = shared_->end_at_once;
      shared_->started.push_back(index_);
      hook = shared_->on_start;
      record = session;
    }
    if (hook) hook(record);
    return core::Ok{};
  }

  core::Result<bool, OsError> has_ended() override {
    std::lock_guard lock(shared_->mutex);
    if (shared_->question_error) return core::fail(*shared_->question_error);
    return shared_->sessions[index_].ended;
  }

  void remove_files() override {
    std::lock_guard lock(shared_->mutex);
    shared_->sessions[index_].files_removed = true;
  }

 private:
  std::shared_ptr<Shared> shared_;
  std::size_t index_;
};

FakeRemoteDesktop::FakeRemoteDesktop() : shared_(std::make_shared<Shared>()) {}
FakeRemoteDesktop::~FakeRemoteDesktop() = default;

core::Result<std::unique_ptr<RemoteDesktopClient>, std::string> FakeRemoteDesktop::prepare(
    const RdpConnection& connection, std::string_view password) {
  std::lock_guard lock(shared_->mutex);
  if (shared_->prepare_error) return core::fail(*shared_->prepare_error);
  shared_->sessions.push_back(Session{connection, core::SecretString(password)});
  return std::unique_ptr<RemoteDesktopClient>(
      std::make_unique<Client>(shared_, shared_->sessions.size() - 1));
}

void FakeRemoteDesktop::fail_prepares(std::optional<std::string> sentence) {
  std::lock_guard lock(shared_->mutex);
  shared_->prepare_error = std::move(sentence);
}

void FakeRemoteDesktop::fail_starts(std::optional<OsError> error) {
  std::lock_guard lock(shared_->mutex);
  shared_->start_error = std::move(error);
}

void FakeRemoteDesktop::end_at_once(bool at_once) {
  std::lock_guard lock(shared_->mutex);
  shared_->end_at_once = at_once;
}

void FakeRemoteDesktop::fail_questions(std::optional<OsError> error) {
  std::lock_guard lock(shared_->mutex);
  shared_->question_error = std::move(error);
}

void FakeRemoteDesktop::set_on_start(std::function<void(const Session&)> hook) {
  std::lock_guard lock(shared_->mutex);
  shared_->on_start = std::move(hook);
}

bool FakeRemoteDesktop::end(std::size_t index) {
  std::lock_guard lock(shared_->mutex);
  if (index >= shared_->started.size()) return false;
  shared_->sessions[shared_->started[index]].ended = true;
  return true;
}

std::vector<FakeRemoteDesktop::Session> FakeRemoteDesktop::sessions() const {
  std::lock_guard lock(shared_->mutex);
  return shared_->sessions;
}

std::vector<FakeRemoteDesktop::Session> FakeRemoteDesktop::started() const {
  std::lock_guard lock(shared_->mutex);
  std::vector<Session> out;
  for (std::size_t index : shared_->started) out.push_back(shared_->sessions[index]);
  return out;
}

bool FakeRemoteDesktop::wait_closed(std::size_t index, std::chrono::milliseconds limit) const {
  std::unique_lock lock(shared_->mutex);
  return shared_->changed.wait_for(lock, limit, [&] {
    return index < shared_->started.size() &&
           shared_->sessions[shared_->started[index]].handles_closed;
  });
}

}  // namespace larkspire::desktop::platform::fake
