#pragma once
// The Win32 clipboard, with the program's hidden window as its owner.

#include "larkspire/desktop/platform/clipboard.hpp"

namespace larkspire::desktop::platform::win32 {

class Win32Clipboard : public Clipboard {
 public:
  // owner: the program's hidden window (an HWND).
  explicit Win32Clipboard(ClipboardOwner owner) : owner_(owner) {}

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
