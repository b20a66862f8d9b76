#include "larkspire/desktop/testing/fake/fake_clipboard.hpp"

#include <utility>

namespace larkspire::desktop::platform::fake {

bool FakeClipboard::busy_locked() {
  ++attempts_;
  if (!in_use_ && refuse_attempts_ == 0) return false;
  if (refuse_attempts_ > 0) --refuse_attempts_;
  calls_.push_back("busy");
  return true;
}

CopyOutcome FakeClipboard::copy(std::string_view text, bool secret) {
  std::lock_guard lock(mutex_);
  if (busy_locked()) return CopyOutcome::kBusy;
  ++token_;
  if (next_failure_) {
    const CopyOutcome failure = *std::exchange(next_failure_, std::nullopt);
    calls_.push_back("failed");
    text_.reset();
    secret_ = false;
    return failure;
  }
  calls_.push_back(secret ? "copy secret" : "copy");
  text_.emplace(text);
  secret_ = secret;
  return CopyOutcome::kCopied;
}

ChangeToken FakeClipboard::change_token() {
  std::lock_guard lock(mutex_);
  return token_;
}

ClearOutcome FakeClipboard::clear_if_unchanged(ChangeToken since) {
  std::lock_guard lock(mutex_);
  if (token_ != since) {
    calls_.push_back("changed");
    return ClearOutcome::kChanged;
  }
  if (busy_locked()) return ClearOutcome::kBusy;
  calls_.push_back("cleared");
  text_.reset();
  secret_ = false;
  ++token_;
  return ClearOutcome::kCleared;
}

void FakeClipboard::set_in_use(bool in_use) {
  std::lock_guard lock(mutex_);
  in_use_ = in_use;
}

void FakeClipboard::refuse_attempts(int count) {
  std::lock_guard lock(mutex_);
  refuse_attempts_ = count;
}

void FakeClipboard::fail_next_copy(CopyOutcome outcome) {
  std::lock_guard lock(mutex_);
  next_failure_ = outcome;
}

void FakeClipboard::write_from_elsewhere(std::string_view text) {
  std::lock_guard lock(mutex_);
  text_.emplace(text);
  secret_ = false;
  ++token_;
}

std::optional<std::string> FakeClipboard::text() const {
  std::lock_guard lock(mutex_);
  if (!text_) return std::nullopt;
  return std::string(*text_);
}

bool FakeClipboard::secret() const {
  std::lock_guard lock(mutex_);
  return secret_;
}

int FakeClipboard::attempts() const {
  std::lock_guard lock(mutex_);
  return attempts_;
}

std::vector<std::string> FakeClipboard::calls() const {
  std::lock_guard lock(mutex_);
  return calls_;
}

}  // namespace larkspire::desktop::platform::fake
