#pragma once
// Copies to the clipboard: the text, and for a secret what keeps it out of clipboard histories,
// and a clearing 30 s later when nothing else has written to the clipboard meanwhile (tried
// again while the clipboard is busy).

#include <chrono>
#include <string_view>

#include "larkspire/core/result.hpp"
#include "larkspire/desktop/integrations/shutdown_steps.hpp"
#include "larkspire/desktop/platform/clipboard.hpp"
#include "larkspire/desktop/platform/clock.hpp"

namespace larkspire::desktop::integrations {

inline constexpr std::string_view kClipboardBusyText =
    "The clipboard is in use by another program.";
inline constexpr std::string_view kClipboardOutOfMemoryText = "Out of memory while copying.";
inline constexpr std::string_view kClipboardWriteFailedText = "Could not write to the clipboard.";

// A busy clipboard is tried this often, with the pause after each busy attempt.
inline constexpr int kClipboardOpenAttempts = 10;
inline constexpr std::chrono::milliseconds kClipboardOpenPause{20};
inline constexpr std::chrono::seconds kClipboardClearDelay{30};
// A clipboard held by another program when the clearing is due is tried again each second, for
// at most 30 s more: a program holds the clipboard open for moments, so a later try nearly always
// finds it free, while the bound ends the thread (and keeps the secret's time there at most
// doubled) when something holds it for good.
inline constexpr std::chrono::seconds kClipboardClearRetryPause{1};
inline constexpr std::chrono::seconds kClipboardClearRetryLimit{30};

struct ClipboardServices {
  platform::Clipboard& clipboard;
  platform::Clock& clock;
  platform::ThreadStarter& threads;
  // A secret copy leaves its clearing here too, so that quitting clears it at once.
  ShutdownSteps& shutdown;
};

// Copies the UTF-8 text; runs on the caller's thread and may block it for the attempts. The
// error is one of the sentences above, or kUnforeseenFailureText when the clearing thread cannot
// be started (the copy is aborted and the secret cleared again).
core::TextResult<core::Ok> copy_to_clipboard(const ClipboardServices& services,
                                             std::string_view text, bool secret);

}  // namespace larkspire::desktop::integrations
