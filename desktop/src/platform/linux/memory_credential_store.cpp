#include "larkspire/desktop/platform/linux/memory_credential_store.hpp"

namespace larkspire::desktop::platform::linux {
namespace {

std::u16string fold(std::u16string_view name) {
  std::u16string folded(name);
  for (char16_t& unit : folded) {
    if (unit >= u'A' && unit <= u'Z') unit = static_cast<char16_t>(unit - u'A' + u'a');
  }
  return folded;
}

OsError not_found() {
  return OsError{kErrorNotFound, "Element not found."};
}

}  // namespace

OsResult<std::optional<GenericCredential>> MemoryCredentialStore::read(
    std::u16string_view target_name) {
  std::lock_guard lock(mutex_);
  auto found = entries_.find(fold(target_name));
  if (found == entries_.end()) return std::optional<GenericCredential>();
  return std::optional<GenericCredential>(found->second);
}

OsStatus MemoryCredentialStore::write(const GenericCredential& credential) {
  std::lock_guard lock(mutex_);
  entries_.insert_or_assign(fold(credential.target_name), credential);
  return core::Ok{};
}

OsStatus MemoryCredentialStore::remove(std::u16string_view target_name) {
  std::lock_guard lock(mutex_);
  if (entries_.erase(fold(target_name)) == 0) return core::fail(not_found());
  return core::Ok{};
}

}  // namespace larkspire::desktop::platform::linux
