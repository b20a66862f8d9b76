#include "larkspire/desktop/shell/win32/data_folder.hpp"

#include <windows.h>

#include <knownfolders.h>
#include <shlobj.h>

#include "larkspire/desktop/platform/win32/system_error.hpp"
#include "larkspire/desktop/platform/win32/wide_text.hpp"

namespace larkspire::desktop::shell::win32 {

using platform::win32::to_utf8;
using platform::win32::to_wide;

namespace {

core::Result<std::string, std::string> known_folder_joined(REFKNOWNFOLDERID known,
                                                           std::string_view identifier) {
  PWSTR folder = nullptr;
  const HRESULT result = SHGetKnownFolderPath(known, 0, nullptr, &folder);
  if (FAILED(result) || folder == nullptr) {
    CoTaskMemFree(folder);
    return core::fail(std::string("unknown path"));
  }
  std::string path = to_utf8(folder);
  CoTaskMemFree(folder);
  return path + "\\" + std::string(identifier);
}

}  // namespace

core::Result<std::string, std::string> roaming_data_folder(std::string_view identifier) {
  return known_folder_joined(FOLDERID_RoamingAppData, identifier);
}

core::Result<std::string, std::string> local_data_folder(std::string_view identifier) {
  return known_folder_joined(FOLDERID_LocalAppData, identifier);
}

core::Result<core::Ok, platform::OsError> create_folder_tree(std::string_view path) {
  const std::wstring wide = to_wide(path);
  // Each parent in turn; one that cannot be made (a drive root, a share, a folder one may not
  // write in) is left for the last step to judge.
  for (std::size_t i = 1; i < wide.size(); ++i) {
    if (wide[i] != L'\\' && wide[i] != L'/') continue;
    if (wide[i - 1] == L':' || wide[i - 1] == L'\\' || wide[i - 1] == L'/') continue;
    CreateDirectoryW(wide.substr(0, i).c_str(), nullptr);
  }
  if (CreateDirectoryW(wide.c_str(), nullptr)) return core::Ok{};
  const DWORD code = GetLastError();
  if (code == ERROR_ALREADY_EXISTS) {
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
      return core::Ok{};
    }
  }
  return core::fail(platform::win32::os_error_from_code(code));
}

}  // namespace larkspire::desktop::shell::win32
