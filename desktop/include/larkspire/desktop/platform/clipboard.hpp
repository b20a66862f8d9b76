#pragma once
// The system clipboard as the copy logic uses it: copy a text, marked secret or not; tell whether
// anything has written to the clipboard since; clear it when nothing has. Each call is one
// attempt: a clipboard that another program holds answers busy, and the caller decides whether
// and when to try again.

#include <cstdint>
#include <string_view>

namespace larkspire::desktop::platform {

// What one copy attempt came to.
enum class CopyOutcome {
  kCopied,
  kBusy,         // another program holds the clipboard: it was not touched
  kOutOfMemory,  // the copy could not be had in memory
  kRefused,      // the clipboard refused the copy
};

// What one clearing attempt came to.
enum class ClearOutcome {
  kCleared,
  kChanged,  // something wrote to the clipboard since: it was left alone
  kBusy,     // another program holds the clipboard: it was not touched
};

// Moves on whenever anything writes to or empties the clipboard, this program included.
using ChangeToken = std::uint32_t;

// Calls may come from any thread.
class Clipboard {
 public:
  virtual ~Clipboard() = default;

  // Replaces the contents with the text (UTF-8). A secret copy also carries what keeps it out of
  // clipboard histories and cloud clipboards. A copy that fails once it had the clipboard
  // leaves it empty.
  virtual CopyOutcome copy(std::string_view text, bool secret) = 0;
  virtual ChangeToken change_token() = 0;
  // Empties the clipboard when its token is still the one given.
  virtual ClearOutcome clear_if_unchanged(ChangeToken since) = 0;
};

}  // namespace larkspire::desktop::platform
