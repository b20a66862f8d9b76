/*
 * Wraps file, environment and random-number calls, taking and returning paths and values as UTF-8
 * and reporting failures as OsError.
 */
#include "larkspire/desktop/platform/win32/system_files.hpp"

#include <bcrypt.h>
#include <windows.h>
#include <winternl.h>

#include <vector>

#include "larkspire/desktop/platform/win32/system_error.hpp"
#include "larkspire/desktop/platform/win32/wide_text.hpp"

namespace larkspire::desktop::platform::win32 {

core::Result<std::string, OsError> temp_folder() {
  std::vector<wchar_t> buffer(MAX_PATH + 1);
  const DWORD length = GetTempPathW(static_cast<DWORD>(buffer.size()), buffer.data());
  // A length over the buffer size is the size the call would need, so a temp path that does not
  // fit is treated as failure.
  if (length == 0 || length > buffer.size()) return core::fail(last_os_error());
  return to_utf8(std::wstring_view(buffer.data(), length));
}

std::optional<OsError> write_new_file(std::string_view path, std::span<const std::uint8_t> bytes) {
  const std::wstring wide = to_wide(path);
  // CREATE_NEW fails if the file already exists, and share mode 0 keeps others out while writing.
  HANDLE file = CreateFileW(wide.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return last_os_error();
  DWORD written = 0;
  const bool ok =
      WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) != FALSE &&
      written == bytes.size();
  std::optional<OsError> error;
  if (!ok) error = last_os_error();
  // A failed close is reported only when the write succeeded, so the first error is kept.
  if (!CloseHandle(file) && !error) error = last_os_error();
  // On any failure the partly written file is deleted.
  if (error) DeleteFileW(wide.c_str());
  return error;
}

std::optional<OsError> delete_file(std::string_view path) {
  const std::wstring wide = to_wide(path);
  if (!DeleteFileW(wide.c_str())) return last_os_error();
  return std::nullopt;
}

std::optional<std::string> environment_value(std::string_view name) {
  const std::wstring wide = to_wide(name);
  // Cleared first so a stale error from earlier calls cannot be taken for not found.
  SetLastError(ERROR_SUCCESS);
  DWORD needed = GetEnvironmentVariableW(wide.c_str(), nullptr, 0);
  if (needed == 0) {
    // Set but empty reports 0 without an error.
    if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
    return std::string();
  }
  std::wstring value(needed, L'\0');
  const DWORD length = GetEnvironmentVariableW(wide.c_str(), value.data(), needed);
  if (length == 0 && GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
  // On success length excludes the terminator, e.g. needed 6 and length 5 keeps 5 units; if the
  // value grew between calls, length is the larger size needed and the text is cut to needed-1
  // units.
  value.resize(length < needed ? length : needed - 1);
  return to_utf8(value);
}

std::optional<OsError> random_bytes(std::span<std::uint8_t> out) {
  const NTSTATUS status = BCryptGenRandom(nullptr, out.data(), static_cast<ULONG>(out.size()),
                                          BCRYPT_USE_SYSTEM_PREFERRED_RNG);
  // Negative NTSTATUS values are failures and are mapped to a Win32 code for the message.
  if (status < 0) return os_error_from_code(RtlNtStatusToDosError(status));
  return std::nullopt;
}

std::string join_path(std::string_view a, std::string_view b) {
  std::string joined(a);
  // A backslash is added only after a non-empty first part lacking a separator, e.g. "C:\tmp" and
  // "a.txt" give "C:\tmp\a.txt", while "" and "a.txt" give "a.txt".
  if (!joined.empty() && joined.back() != '\\' && joined.back() != '/') joined.push_back('\\');
  joined.append(b);
  return joined;
}

}  // namespace larkspire::desktop::platform::win32
