#pragma once
// An in-memory clipboard that records what it was asked: the text and whether it was copied as
// a secret, a change token that moves with every change, an "in use" mode, failures on demand
// and a log of the attempts.

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "larkspire/core/secret.hpp"
#include "larkspire/desktop/platform/clipboard.hpp"

namespace larkspire::desktop::platform::fake {

class FakeClipboard final : public Clipboard {
 public:
  CopyOutcome copy(std::string_view text, bool secret) override;
  ChangeToken change_token() override;
  ClearOutcome clear_if_unchanged(ChangeToken since) override;

  // ---- Scripting ----
  // While set, every attempt finds the clipboard held by another program.
  void set_in_use(bool in_use);
  // The next `count` attempts find it busy, then it is free again.
  void refuse_attempts(int count);
  // The next copy that finds the clipboard free fails so (emptying it, as a failed copy may).
  void fail_next_copy(CopyOutcome outcome);
  // Another program replaces the contents with the text.
  void write_from_elsewhere(std::string_view text);

  // ---- Reading ----
  // The text held; none when the clipboard is empty.
  std::optional<std::string> text() const;
  // Whether the text held was copied as a secret.
  bool secret() const;
  // Attempts that reached the clipboard: copies, and clearings of an unchanged one.
  int attempts() const;
  // "copy", "copy secret", "busy", "failed", "cleared", "changed", in order.
  std::vector<std::string> calls() const;

 private:
  bool busy_locked();

  mutable std::mutex mutex_;
  bool in_use_ = false;
  int refuse_attempts_ = 0;
  std::optional<CopyOutcome> next_failure_;
  std::optional<core::SecretString> text_;
  bool secret_ = false;
  ChangeToken token_ = 1;
  int attempts_ = 0;
  std::vector<std::string> calls_;
};

}  // namespace larkspire::desktop::platform::fake
