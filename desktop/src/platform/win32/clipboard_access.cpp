#include "larkspire/desktop/platform/win32/clipboard_access.hpp"

#include <windows.h>

#include <cstring>
#include <string>

#include "larkspire/desktop/platform/win32/wide_text.hpp"

namespace larkspire::desktop::platform::win32 {

bool ClipboardAccess::open() {
  return OpenClipboard(reinterpret_cast<HWND>(owner_)) != FALSE;
}

void ClipboardAccess::empty() {
  EmptyClipboard();
}

void ClipboardAccess::close() {
  CloseClipboard();
}

std::uint32_t ClipboardAccess::register_format(std::string_view name) {
  const std::wstring wide = to_wide(name);
  return RegisterClipboardFormatW(wide.c_str());
}

ClipboardWrite ClipboardAccess::set_data(std::uint32_t format,
                                         std::span<const std::uint8_t> bytes) {
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
  if (block == nullptr) return ClipboardWrite::kOutOfMemory;
  if (!bytes.empty()) {
    void* target = GlobalLock(block);
    if (target == nullptr) {
      GlobalFree(block);
      return ClipboardWrite::kOutOfMemory;
    }
    std::memcpy(target, bytes.data(), bytes.size());
    GlobalUnlock(block);
  }
  if (SetClipboardData(format, block) == nullptr) {
    // Still ours: wipe what may be a secret before letting it go.
    if (void* refused = bytes.empty() ? nullptr : GlobalLock(block)) {
      SecureZeroMemory(refused, bytes.size());
      GlobalUnlock(block);
    }
    GlobalFree(block);
    return ClipboardWrite::kRefused;
  }
  return ClipboardWrite::kDone;
}

std::uint32_t ClipboardAccess::sequence_number() const {
  return GetClipboardSequenceNumber();
}

}  // namespace larkspire::desktop::platform::win32
