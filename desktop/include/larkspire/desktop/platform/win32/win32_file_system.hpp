#pragma once
// Files, the temporary folder (GetTempPathW), environment variables and BCryptGenRandom.

#include "larkspire/desktop/platform/win32/file_system.hpp"

namespace larkspire::desktop::platform::win32 {

class Win32FileSystem : public FileSystem {
 public:
  core::Result<std::string, OsError> temp_folder() override;
  std::optional<std::string> environment(std::string_view name) override;
  core::Result<core::Ok, OsError> write_file(const std::string& path,
                                             std::span<const std::uint8_t> bytes) override;
  core::Result<core::Ok, OsError> remove_file(const std::string& path) override;
  core::Result<core::Ok, OsError> random_bytes(std::span<std::uint8_t> out) override;
};

}  // namespace larkspire::desktop::platform::win32
