/*
 * Turns Windows error codes into OsError values carrying the code and the system's message text as
 * UTF-8.
 */
#include "larkspire/desktop/platform/win32/system_error.hpp"

#include <windows.h>

#include "larkspire/desktop/platform/win32/wide_text.hpp"

namespace larkspire::desktop::platform::win32 {

OsError os_error_from_code(std::uint32_t code) {
  wchar_t* buffer = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  OsError error{code, {}};
  // Codes the system cannot describe still get a message.
  if (length == 0 || buffer == nullptr) {
    error.message = "Unknown error";
    return error;
  }
  std::wstring_view text(buffer, length);
  while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n')) text.remove_suffix(1);
  error.message = to_utf8(text);
  // The buffer was allocated by FormatMessageW and is released with LocalFree.
  LocalFree(buffer);
  return error;
}

OsError last_os_error() {
  return os_error_from_code(GetLastError());
}

}  // namespace larkspire::desktop::platform::win32
