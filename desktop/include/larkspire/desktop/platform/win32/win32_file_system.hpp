#pragma once
// Files, the temporary folder (GetTempPathW) and environment variables.

#include "larkspire/desktop/platform/win32/file_system.hpp"

namespace larkspire::desktop::platform::win32 {

class Win32FileSystem : public FileSystem {
 public:
  core::Result<std::string, OsError> temp_folder() override;
  std::optional<std::string> environment(std::string_view name) override;
  core::Result<core::Ok, OsError> write_file(const std::string& path,
                                             std::span<const std::uint8_t> bytes) override;
  core::Result<core::Ok, OsError> remove_file(const std::string& path) override;
};

}  // namespace larkspire::desktop::platform::win32
