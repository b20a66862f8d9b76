#pragma once
// The system clipboard, opened with the program's own window as owner so that EmptyClipboard
// makes it the clipboard owner and SetClipboardData succeeds.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace larkspire::desktop::platform::win32 {

enum class ClipboardWrite { kDone, kOutOfMemory, kRefused };

class ClipboardAccess {
 public:
  // owner: an HWND of this program's; 0 opens without owner.
  explicit ClipboardAccess(std::uintptr_t owner) : owner_(owner) {}

  // One OpenClipboard attempt.
  bool open();
  void empty();
  void close();

  // RegisterClipboardFormatW with the name; 0 when the system refused.
  std::uint32_t register_format(std::string_view name);

  // The bytes copied into a movable GlobalAlloc block of exactly their size and handed to
  // SetClipboardData; a block the clipboard refused is freed again.
  ClipboardWrite set_data(std::uint32_t format, std::span<const std::uint8_t> bytes);

  // GetClipboardSequenceNumber.
  std::uint32_t sequence_number() const;

 private:
  std::uintptr_t owner_;
};

}  // namespace larkspire::desktop::platform::win32
