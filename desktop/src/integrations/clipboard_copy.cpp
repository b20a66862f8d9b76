#include "larkspire/desktop/integrations/clipboard_copy.hpp"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "larkspire/desktop/commands/frame_texts.hpp"

namespace larkspire::desktop::integrations {
namespace {

using platform::ClearOutcome;
using platform::Clipboard;
using platform::CopyOutcome;

// Opens the clipboard for an attempt (a copy or a clearing, each of which opens it first), tried
// again while it is busy: at most 10 attempts, each busy one followed by a 20 ms pause. The last
// attempt's outcome.
template <typename Outcome, typename Attempt>
Outcome open_clipboard(platform::Clock& clock, Attempt attempt) {
  Outcome outcome = Outcome::kBusy;
  for (int tried = 0; tried < kClipboardOpenAttempts; ++tried) {
    outcome = attempt();
    if (outcome != Outcome::kBusy) break;
    clock.sleep_for(kClipboardOpenPause);
  }
  return outcome;
}

// The clearing of one secret copy, done by its thread after 30 s or at quit, whichever comes
// first; the second comer finds it done.
class ClipboardClearing {
 public:
  ClipboardClearing(Clipboard& clipboard, platform::Clock& clock, platform::ChangeToken token)
      : clipboard_(clipboard), clock_(clock), token_(token) {}

  // One try. True when nothing is left to do (cleared, now or before, or changed since the
  // copy); false when the clipboard stayed busy and the secret may still be there.
  bool try_clear() {
    std::lock_guard lock(mutex_);
    if (done_) return true;
    const auto outcome = open_clipboard<ClearOutcome>(
        clock_, [this] { return clipboard_.clear_if_unchanged(token_); });
    if (outcome == ClearOutcome::kBusy) return false;
    done_ = true;
    return true;
  }

 private:
  Clipboard& clipboard_;
  platform::Clock& clock_;
  const platform::ChangeToken token_;
  std::mutex mutex_;
  bool done_ = false;
};

// The clearing thread's body: the first try after the delay, then one a pause while the
// clipboard stays busy, up to the retry limit.
void clipboard_clear_timer(ClipboardClearing& clearing, platform::Clock& clock) {
  clock.sleep_for(kClipboardClearDelay);
  constexpr std::int64_t kRetries = kClipboardClearRetryLimit / kClipboardClearRetryPause;
  for (std::int64_t retry = 0; !clearing.try_clear() && retry < kRetries; ++retry) {
    clock.sleep_for(kClipboardClearRetryPause);
  }
}

core::TextResult<core::Ok> schedule_clearing(const ClipboardServices& services) {
  auto clearing = std::make_shared<ClipboardClearing>(services.clipboard, services.clock,
                                                      services.clipboard.change_token());
  ShutdownSteps& shutdown = services.shutdown;
  const std::uint64_t step = shutdown.add([clearing] { clearing->try_clear(); });
  platform::Clock& clock = services.clock;
  const bool started = services.threads.start([clearing, &shutdown, &clock, step] {
    clipboard_clear_timer(*clearing, clock);
    shutdown.remove(step);
  });
  if (started) return core::Ok{};
  // No thread to clear it later: the secret does not stay on the clipboard.
  shutdown.remove(step);
  clearing->try_clear();
  return core::fail(std::string(kUnforeseenFailureText));
}

}  // namespace

core::TextResult<core::Ok> copy_to_clipboard(const ClipboardServices& services,
                                             std::string_view text, bool secret) {
  Clipboard& clipboard = services.clipboard;
  switch (
      open_clipboard<CopyOutcome>(services.clock, [&] { return clipboard.copy(text, secret); })) {
    case CopyOutcome::kCopied:
      break;
    case CopyOutcome::kBusy:
      return core::fail(std::string(kClipboardBusyText));
    case CopyOutcome::kOutOfMemory:
      return core::fail(std::string(kClipboardOutOfMemoryText));
    case CopyOutcome::kRefused:
      return core::fail(std::string(kClipboardWriteFailedText));
  }
  if (secret) return schedule_clearing(services);
  return core::Ok{};
}

}  // namespace larkspire::desktop::integrations
