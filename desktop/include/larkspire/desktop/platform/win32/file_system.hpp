#pragma once
// Files, the temporary folder and environment variables, as far as mstsc.exe's launch needs them.
// Paths and values are UTF-8. An interface, so that tests can follow and fail each call.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "larkspire/core/result.hpp"
#include "larkspire/desktop/platform/os_error.hpp"

namespace larkspire::desktop::platform::win32 {

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // The user's temporary folder as the system reports it (GetTempPathW), with a trailing
  // backslash.
  virtual core::Result<std::string, OsError> temp_folder() = 0;
  // The variable's value, or none when it is not set.
  virtual std::optional<std::string> environment(std::string_view name) = 0;

  // Writes the file in one piece, creating it or replacing its contents.
  virtual core::Result<core::Ok, OsError> write_file(const std::string& path,
                                                     std::span<const std::uint8_t> bytes) = 0;
  virtual core::Result<core::Ok, OsError> remove_file(const std::string& path) = 0;
};

}  // namespace larkspire::desktop::platform::win32
