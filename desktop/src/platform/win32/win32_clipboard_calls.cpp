/*
 * Implements the clipboard operations as direct Win32 calls, with movable global memory blocks
 * that are wiped before being freed.
 */
#include "larkspire/desktop/platform/win32/clipboard_calls.hpp"

#include <windows.h>

#include <cstring>
#include <string>

#include "larkspire/core/secret.hpp"

namespace larkspire::desktop::platform::win32 {

bool Win32ClipboardCalls::open(ClipboardOwner owner) {
  return OpenClipboard(reinterpret_cast<HWND>(owner)) != FALSE;
}

bool Win32ClipboardCalls::empty() {
  return EmptyClipboard() != FALSE;
}

bool Win32ClipboardCalls::close() {
  return CloseClipboard() != FALSE;
}

std::uint32_t Win32ClipboardCalls::register_format(std::u16string_view name) {
  // Copied into a wstring to get the terminator the call needs.
  const std::wstring terminated(name.begin(), name.end());
  return RegisterClipboardFormatW(terminated.c_str());
}

std::uint32_t Win32ClipboardCalls::sequence_number() {
  return GetClipboardSequenceNumber();
}

GlobalBlock Win32ClipboardCalls::allocate(std::size_t size) {
  return GlobalAlloc(GMEM_MOVEABLE, size);
}

bool Win32ClipboardCalls::fill(GlobalBlock block, const std::uint8_t* data, std::size_t size) {
  // A movable block of size 0 is allocated discarded and cannot be locked; there is nothing to
  // copy into it.
  if (size == 0) return true;
  void* target = GlobalLock(block);
  if (target == nullptr) return false;
  std::memcpy(target, data, size);
  // Unlocked again so the block can be handed to SetClipboardData.
  GlobalUnlock(block);
  return true;
}

bool Win32ClipboardCalls::set_data(std::uint32_t format, GlobalBlock block) {
  // On success the system owns the block; the caller frees it only when this returns false.
  return SetClipboardData(format, block) != nullptr;
}

void Win32ClipboardCalls::free(GlobalBlock block) {
  if (block == nullptr) return;
  const SIZE_T size = GlobalSize(block);
  // A block of size 0 has nothing to wipe and cannot be locked, so it is freed directly.
  if (size > 0) {
    if (void* bytes = GlobalLock(block)) {
      core::wipe_bytes(bytes, size);
      GlobalUnlock(block);
    }
  }
  GlobalFree(block);
}

}  // namespace larkspire::desktop::platform::win32
