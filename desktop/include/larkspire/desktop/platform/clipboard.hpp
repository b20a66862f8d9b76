#pragma once
// The system clipboard, call for call as the Win32 clipboard offers it: open with an owner
// window, empty, place each format's data in a movable global memory block, close.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace larkspire::desktop::platform {

// A native window handle (an HWND on Windows); 0 is no window.
using ClipboardOwner = std::uintptr_t;

// A movable global memory block (an HGLOBAL on Windows); null is none.
using GlobalBlock = void*;

// The standard format number of CF_UNICODETEXT.
inline constexpr std::uint32_t kUnicodeTextFormat = 13;

// All calls may come from any thread; the clipboard is open for the thread that opened it.
class Clipboard {
 public:
  virtual ~Clipboard() = default;

  // The program's own hidden window, passed as owner to open(): with no owner, SetClipboardData
  // fails after EmptyClipboard.
  virtual ClipboardOwner owner_window() = 0;
  // OpenClipboard(owner): false when another program holds the clipboard open.
  virtual bool open(ClipboardOwner owner) = 0;
  // EmptyClipboard.
  virtual bool empty() = 0;
  // CloseClipboard.
  virtual bool close() = 0;

  // RegisterClipboardFormatW with the name (the zero unit is the layer's to add); 0 on failure.
  virtual std::uint32_t register_format(std::u16string_view name) = 0;
  // GetClipboardSequenceNumber.
  virtual std::uint32_t sequence_number() = 0;

  // GlobalAlloc(GMEM_MOVEABLE, size); null when the memory cannot be had.
  virtual GlobalBlock allocate(std::size_t size) = 0;
  // GlobalLock, copy size bytes in, GlobalUnlock; false when the block cannot be locked.
  virtual bool fill(GlobalBlock block, const std::uint8_t* data, std::size_t size) = 0;
  // SetClipboardData(format, block): true when the clipboard took the block over (a handle
  // came back); the block is then the clipboard's and is never touched again.
  virtual bool set_data(std::uint32_t format, GlobalBlock block) = 0;
  // GlobalFree of a block the clipboard did not take; its bytes are zeroed first.
  virtual void free(GlobalBlock block) = 0;
};

}  // namespace larkspire::desktop::platform
