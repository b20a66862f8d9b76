#include "larkspire/desktop/platform/win32/win32_file_system.hpp"

#include <windows.h>

#include <vector>

#include "larkspire/desktop/platform/win32/system_error.hpp"
#include "larkspire/desktop/platform/win32/wide_text.hpp"

namespace larkspire::desktop::platform::win32 {

core::Result<std::string, OsError> Win32FileSystem::temp_folder() {
  std::vector<wchar_t> buffer(MAX_PATH + 1);
  const DWORD length = GetTempPathW(static_cast<DWORD>(buffer.size()), buffer.data());
  if (length == 0 || length > buffer.size()) return core::fail(last_os_error());
  return to_utf8(std::wstring_view(buffer.data(), length));
}

std::optional<std::string> Win32FileSystem::environment(std::string_view name) {
  const std::wstring wide = to_wide(name);
  SetLastError(ERROR_SUCCESS);
  const DWORD needed = GetEnvironmentVariableW(wide.c_str(), nullptr, 0);
  if (needed == 0) {
    if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
    return std::string();
  }
  std::wstring value(needed, L'\0');
  const DWORD length = GetEnvironmentVariableW(wide.c_str(), value.data(), needed);
  if (length == 0 && GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
  value.resize(length < needed ? length : 0);
  return to_utf8(value);
}

core::Result<core::Ok, OsError> Win32FileSystem::write_file(const std::string& path,
                                                            std::span<const std::uint8_t> bytes) {
  const std::wstring wide = to_wide(path);
  HANDLE file = CreateFileW(wide.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return core::fail(last_os_error());
  DWORD written = 0;
  std::optional<OsError> error;
  if (!WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr)) {
    error = last_os_error();
  } else if (written != bytes.size()) {
    error = os_error_from_code(ERROR_WRITE_FAULT);
  }
  if (!CloseHandle(file) && !error) error = last_os_error();
  if (error) {
    // A half-written file is of no use to anyone.
    DeleteFileW(wide.c_str());
    return core::fail(*error);
  }
  return core::Ok{};
}

core::Result<core::Ok, OsError> Win32FileSystem::remove_file(const std::string& path) {
  const std::wstring wide = to_wide(path);
  if (!DeleteFileW(wide.c_str())) return core::fail(last_os_error());
  return core::Ok{};
}

}  // namespace larkspire::desktop::platform::win32
