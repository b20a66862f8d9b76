#pragma once
// Files, the temporary folder, the environment and random bytes on Linux.

#include "larkspire/desktop/platform/file_system.hpp"

namespace larkspire::desktop::platform::linux {

// An OsError for the errno value, with the system's message.
OsError errno_error(int code);

class PosixFileSystem final : public FileSystem {
 public:
  // TMPDIR when set and not empty, else /tmp.
  OsResult<std::string> temp_folder() override;
  char path_separator() const override { return '/'; }
  std::optional<std::string> environment(std::string_view name) override;
  // Created readable by the user alone: connection files name hosts and users.
  OsStatus write_file(const std::string& path, std::span<const std::uint8_t> bytes) override;
  OsStatus remove_file(const std::string& path) override;
  OsStatus random_bytes(std::span<std::uint8_t> out) override;
};

}  // namespace larkspire::desktop::platform::linux
