#pragma once
// The system clipboard through GTK. A copy is offered in one piece on the GTK main thread (a
// call from another thread is posted there and waited for). Secret copies carry the
// x-kde-passwordManagerHint target with "secret", which clipboard managers honour by keeping the
// text out of their history.

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

#include "larkspire/desktop/platform/clipboard.hpp"

namespace larkspire::desktop::platform::linux_os {

// The target that marks a secret, and its value.
inline constexpr const char* kPasswordManagerHint = "x-kde-passwordManagerHint";
inline constexpr const char* kSecretHintValue = "secret";

class GtkClipboardStore final : public Clipboard {
 public:
  // On the GTK main thread, after GTK is initialised. The change token counts our own copies
  // and every time another program takes the clipboard from us.
  GtkClipboardStore();
  ~GtkClipboardStore() override;

  // Busy while another thread's copy or clearing waits for the main thread.
  CopyOutcome copy(std::string_view text, bool secret) override;
  ChangeToken change_token() override { return sequence_.load(); }
  ClearOutcome clear_if_unchanged(ChangeToken since) override;

  struct Offer;

 private:
  // Runs the commit on the main thread, at once or posted there; false when the main loop did
  // not take it in time.
  bool commit(std::unique_ptr<Offer> offer);
  void commit_on_main(std::unique_ptr<Offer> offer);

  std::thread::id main_thread_;
  std::atomic<ChangeToken> sequence_{1};

  std::mutex mutex_;
  bool committing_ = false;  // one copy or clearing at a time
};

}  // namespace larkspire::desktop::platform::linux_os
