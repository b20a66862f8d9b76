#include "platform/remote_desktop/fake_file_system.hpp"

namespace larkspire::desktop::platform::win32::testing {

core::Result<std::string, OsError> FakeFileSystem::temp_folder() {
  std::lock_guard lock(mutex_);
  return temp_folder_;
}

std::optional<std::string> FakeFileSystem::environment(std::string_view name) {
  std::lock_guard lock(mutex_);
  auto found = environment_.find(std::string(name));
  if (found == environment_.end()) return std::nullopt;
  return found->second;
}

core::Result<core::Ok, OsError> FakeFileSystem::write_file(const std::string& path,
                                                           std::span<const std::uint8_t> bytes) {
  std::lock_guard lock(mutex_);
  calls_.push_back("write " + path);
  if (write_error_) return core::fail(*write_error_);
  files_.insert_or_assign(path, std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
  return core::Ok{};
}

core::Result<core::Ok, OsError> FakeFileSystem::remove_file(const std::string& path) {
  std::lock_guard lock(mutex_);
  calls_.push_back("remove " + path);
  if (remove_error_) return core::fail(*remove_error_);
  if (files_.erase(path) == 0)
    return core::fail(OsError{2, "The system cannot find the file specified."});
  return core::Ok{};
}

void FakeFileSystem::set_temp_folder(core::Result<std::string, OsError> folder) {
  std::lock_guard lock(mutex_);
  temp_folder_ = std::move(folder);
}

void FakeFileSystem::set_environment(const std::string& name, std::optional<std::string> value) {
  std::lock_guard lock(mutex_);
  if (value) {
    environment_.insert_or_assign(name, *value);
  } else {
    environment_.erase(name);
  }
}

void FakeFileSystem::fail_writes(std::optional<OsError> error) {
  std::lock_guard lock(mutex_);
  write_error_ = std::move(error);
}

void FakeFileSystem::fail_removes(std::optional<OsError> error) {
  std::lock_guard lock(mutex_);
  remove_error_ = std::move(error);
}

std::map<std::string, std::vector<std::uint8_t>> FakeFileSystem::files() const {
  std::lock_guard lock(mutex_);
  return files_;
}

std::optional<std::vector<std::uint8_t>> FakeFileSystem::file(const std::string& path) const {
  std::lock_guard lock(mutex_);
  auto found = files_.find(path);
  if (found == files_.end()) return std::nullopt;
  return found->second;
}

std::vector<std::string> FakeFileSystem::calls() const {
  std::lock_guard lock(mutex_);
  return calls_;
}

}  // namespace larkspire::desktop::platform::win32::testing
