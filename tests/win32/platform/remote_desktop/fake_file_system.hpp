#pragma once
// In-memory files and a settable temporary folder and environment, with failures on demand.

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "larkspire/desktop/platform/win32/file_system.hpp"

namespace larkspire::desktop::platform::win32::testing {

class FakeFileSystem final : public FileSystem {
 public:
  core::Result<std::string, OsError> temp_folder() override;
  std::optional<std::string> environment(std::string_view name) override;
  core::Result<core::Ok, OsError> write_file(const std::string& path,
                                             std::span<const std::uint8_t> bytes) override;
  core::Result<core::Ok, OsError> remove_file(const std::string& path) override;

  // ---- Scripting ----
  void set_temp_folder(core::Result<std::string, OsError> folder);
  void set_environment(const std::string& name, std::optional<std::string> value);
  void fail_writes(std::optional<OsError> error);
  void fail_removes(std::optional<OsError> error);

  // ---- Reading ----
  std::map<std::string, std::vector<std::uint8_t>> files() const;
  std::optional<std::vector<std::uint8_t>> file(const std::string& path) const;
  // "write {path}", "remove {path}", in order.
  std::vector<std::string> calls() const;

 private:
  mutable std::mutex mutex_;
  core::Result<std::string, OsError> temp_folder_{
      std::string("C:\\Users\\user\\AppData\\Local\\Temp\\")};
  std::map<std::string, std::string> environment_;
  std::map<std::string, std::vector<std::uint8_t>> files_;
  std::optional<OsError> write_error_;
  std::optional<OsError> remove_error_;
  std::vector<std::string> calls_;
};

}  // namespace larkspire::desktop::platform::win32::testing
