#pragma once
// Copies as the Win32 clipboard takes them: the text as CF_UNICODETEXT and, for a secret, the
// marker formats that keep it out of the clipboard history and the cloud clipboard, each in a
// movable memory block of its own; the change token is the clipboard's sequence number.

#include <string_view>

#include "larkspire/desktop/platform/clipboard.hpp"
#include "larkspire/desktop/platform/win32/clipboard_calls.hpp"

namespace larkspire::desktop::platform::win32 {

// The marker formats of a secret copy, in the order they are placed.
inline constexpr std::u16string_view kExcludeFromMonitorFormat =
    u"ExcludeClipboardContentFromMonitorProcessing";
inline constexpr std::u16string_view kCanIncludeInHistoryFormat = u"CanIncludeInClipboardHistory";
inline constexpr std::u16string_view kCanUploadToCloudFormat = u"CanUploadToCloudClipboard";

class Win32Clipboard final : public Clipboard {
 public:
  explicit Win32Clipboard(ClipboardCalls& calls) : calls_(calls) {}

  // One OpenClipboard with the owner window; then EmptyClipboard, the formats, CloseClipboard.
  CopyOutcome copy(std::string_view text, bool secret) override;
  ChangeToken change_token() override { return calls_.sequence_number(); }
  // GetClipboardSequenceNumber; when unchanged one OpenClipboard, EmptyClipboard, CloseClipboard.
  ClearOutcome clear_if_unchanged(ChangeToken since) override;

 private:
  ClipboardCalls& calls_;
};

}  // namespace larkspire::desktop::platform::win32
