#include "larkspire/desktop/platform/fake/fake_processes.hpp"

#include <condition_variable>

namespace larkspire::desktop::platform::fake {

struct FakeProcessLauncher::Shared {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<Started> started;
  std::optional<OsError> start_error;
  std::optional<OsError> question_error;
  bool end_at_once = false;
  std::function<void(const Started&)> on_start;
};

class FakeProcessLauncher::Process final : public ChildProcess {
 public:
  Process(std::shared_ptr<Shared> shared, std::size_t index)
      : shared_(std::move(shared)), index_(index) {}
  ~Process() override {
    std::lock_guard lock(shared_->mutex);
    shared_->started[index_].handles_closed = true;
    shared_->changed.notify_all();
  }
  OsResult<bool> has_ended() override {
    std::lock_guard lock(shared_->mutex);
    if (shared_->question_error) return core::fail(*shared_->question_error);
    return shared_->started[index_].ended;
  }

 private:
  std::shared_ptr<Shared> shared_;
  std::size_t index_;
};

FakeProcessLauncher::FakeProcessLauncher() : shared_(std::make_shared<Shared>()) {}
FakeProcessLauncher::~FakeProcessLauncher() = default;

OsResult<std::unique_ptr<ChildProcess>> FakeProcessLauncher::start(const std::string& program,
                                                                   const std::string& argument) {
  std::function<void(const Started&)> hook;
  Started record{program, argument, false, false};
  std::size_t index = 0;
  {
    std::lock_guard lock(shared_->mutex);
    if (shared_->start_error) return core::fail(*shared_->start_error);
    record.ended = shared_->end_at_once;
    index = shared_->started.size();
    shared_->started.push_back(record);
    hook = shared_->on_start;
  }
  if (hook) hook(record);
  return std::unique_ptr<ChildProcess>(std::make_unique<Process>(shared_, index));
}

void FakeProcessLauncher::fail_starts(std::optional<OsError> error) {
  std::lock_guard lock(shared_->mutex);
  shared_->start_error = std::move(error);
}

void FakeProcessLauncher::end_at_once(bool at_once) {
  std::lock_guard lock(shared_->mutex);
  shared_->end_at_once = at_once;
}

void FakeProcessLauncher::fail_questions(std::optional<OsError> error) {
  std::lock_guard lock(shared_->mutex);
  shared_->question_error = std::move(error);
}

void FakeProcessLauncher::set_on_start(std::function<void(const Started&)> hook) {
  std::lock_guard lock(shared_->mutex);
  shared_->on_start = std::move(hook);
}

bool FakeProcessLauncher::end(std::size_t index) {
  std::lock_guard lock(shared_->mutex);
  if (index >= shared_->started.size()) return false;
  shared_->started[index].ended = true;
  return true;
}

std::vector<FakeProcessLauncher::Started> FakeProcessLauncher::started() const {
  std::lock_guard lock(shared_->mutex);
  return shared_->started;
}

bool FakeProcessLauncher::wait_closed(std::size_t index, std::chrono::milliseconds limit) const {
  std::unique_lock lock(shared_->mutex);
  return shared_->changed.wait_for(lock, limit, [&] {
    return index < shared_->started.size() && shared_->started[index].handles_closed;
  });
}

}  // namespace larkspire::desktop::platform::fake
