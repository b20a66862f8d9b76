#pragma once
// The Win32 clipboard call for call, as the copy and its clearing make them: open with an owner
// window, empty, place each format's data in a movable global memory block, close. An interface,
// so that tests can follow the exact sequence.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace larkspire::desktop::platform::win32 {

// A native window handle (an HWND); 0 is no window.
using ClipboardOwner = std::uintptr_t;

// A movable global memory block (an HGLOBAL); null is none.
using GlobalBlock = void*;

// The standard format number of CF_UNICODETEXT.
inline constexpr std::uint32_t kUnicodeTextFormat = 13;

// All calls may come from any thread; the clipboard is open for the thread that opened it.
class ClipboardCalls {
 public:
  virtual ~ClipboardCalls() = default;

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

// The system's clipboard, with the program's hidden window as owner.
class Win32ClipboardCalls final : public ClipboardCalls {
 public:
  explicit Win32ClipboardCalls(ClipboardOwner owner) : owner_(owner) {}

  ClipboardOwner owner_window() override { return owner_; }
  bool open(ClipboardOwner owner) override;
  bool empty() override;
  bool close() override;
  std::uint32_t register_format(std::u16string_view name) override;
  std::uint32_t sequence_number() override;
  GlobalBlock allocate(std::size_t size) override;
  bool fill(GlobalBlock block, const std::uint8_t* data, std::size_t size) override;
  bool set_data(std::uint32_t format, GlobalBlock block) override;
  void free(GlobalBlock block) override;

 private:
  ClipboardOwner owner_;
};

}  // namespace larkspire::desktop::platform::win32
