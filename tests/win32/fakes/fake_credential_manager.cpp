#include "fakes/fake_credential_manager.hpp"

#include "larkspire/desktop/platform/utf16.hpp"

namespace larkspire::desktop::platform::win32::testing {

std::u16string FakeCredentialManager::key(std::u16string_view target_name) {
  std::u16string folded(target_name);
  for (char16_t& c : folded) {
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
  }
  return folded;
}

core::Result<std::optional<GenericCredential>, OsError> FakeCredentialManager::read(
    std::u16string_view target_name) {
  std::lock_guard lock(mutex_);
  calls_.push_back("read " + to_utf8(target_name));
  if (read_error_) return core::fail(*read_error_);
  auto found = entries_.find(key(target_name));
  if (found == entries_.end()) return std::optional<GenericCredential>();
  return std::optional<GenericCredential>(found->second);
}

core::Result<core::Ok, OsError> FakeCredentialManager::write(const GenericCredential& credential) {
  std::lock_guard lock(mutex_);
  calls_.push_back("write " + to_utf8(credential.target_name));
  if (write_error_) return core::fail(*write_error_);
  entries_.insert_or_assign(key(credential.target_name), credential);
  return core::Ok{};
}

core::Result<core::Ok, OsError> FakeCredentialManager::remove(std::u16string_view target_name) {
  std::lock_guard lock(mutex_);
  calls_.push_back("remove " + to_utf8(target_name));
  if (remove_error_) return core::fail(*remove_error_);
  if (entries_.erase(key(target_name)) == 0)
    return core::fail(OsError{kErrorNotFound, "Element not found."});
  return core::Ok{};
}

void FakeCredentialManager::seed(GenericCredential credential) {
  std::lock_guard lock(mutex_);
  const std::u16string k = key(credential.target_name);
  entries_.insert_or_assign(k, std::move(credential));
}

void FakeCredentialManager::fail_reads(std::optional<OsError> error) {
  std::lock_guard lock(mutex_);
  read_error_ = std::move(error);
}

void FakeCredentialManager::fail_writes(std::optional<OsError> error) {
  std::lock_guard lock(mutex_);
  write_error_ = std::move(error);
}

void FakeCredentialManager::fail_removes(std::optional<OsError> error) {
  std::lock_guard lock(mutex_);
  remove_error_ = std::move(error);
}

std::optional<GenericCredential> FakeCredentialManager::get(std::u16string_view target_name) const {
  std::lock_guard lock(mutex_);
  auto found = entries_.find(key(target_name));
  if (found == entries_.end()) return std::nullopt;
  return found->second;
}

std::vector<GenericCredential> FakeCredentialManager::all() const {
  std::lock_guard lock(mutex_);
  std::vector<GenericCredential> out;
  for (const auto& [k, credential] : entries_) out.push_back(credential);
  return out;
}

std::vector<std::string> FakeCredentialManager::calls() const {
  std::lock_guard lock(mutex_);
  return calls_;
}

}  // namespace larkspire::desktop::platform::win32::testing
