#include "larkspire/desktop/testing/fake/fake_credential_store.hpp"

#include "larkspire/desktop/platform/utf16.hpp"

namespace larkspire::desktop::platform::fake {

std::u16string FakeCredentialStore::key(std::u16string_view target_name) {
  std::u16string folded(target_name);
  for (char16_t& c : folded) {
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
  }
  return folded;
}

std::optional<FakeCredentialStore::Fault> FakeCredentialStore::fault(std::optional<OsError> error,
                                                                     std::u16string_view prefix) {
  if (!error) return std::nullopt;
  return Fault{std::move(*error), key(prefix)};
}

std::optional<OsError> FakeCredentialStore::call(std::string_view kind, std::u16string_view name,
                                                 const std::optional<Fault>& fault) {
  if (cut_off_) return OsError{6, "The handle is invalid."};
  calls_.push_back(std::string(kind) + " " + to_utf8(name));
  if (fault && key(name).starts_with(fault->prefix)) return fault->error;
  return std::nullopt;
}

core::Result<std::optional<GenericCredential>, OsError> FakeCredentialStore::read(
    std::u16string_view target_name) {
  std::lock_guard lock(mutex_);
  if (auto error = call("read", target_name, read_fault_)) return core::fail(*error);
  auto found = entries_.find(key(target_name));
  if (found == entries_.end()) return std::optional<GenericCredential>();
  return std::optional<GenericCredential>(found->second);
}

core::Result<core::Ok, OsError> FakeCredentialStore::write(const GenericCredential& credential) {
  std::lock_guard lock(mutex_);
  if (auto error = call("write", credential.target_name, write_fault_)) return core::fail(*error);
  entries_.insert_or_assign(key(credential.target_name), credential);
  return core::Ok{};
}

core::Result<core::Ok, OsError> FakeCredentialStore::remove(std::u16string_view target_name) {
  std::lock_guard lock(mutex_);
  if (auto error = call("remove", target_name, remove_fault_)) return core::fail(*error);
  if (entries_.erase(key(target_name)) == 0) {
    return core::fail(OsError{kErrorNotFound, "Element not found."});
  }
  return core::Ok{};
}

core::Result<std::vector<GenericCredential>, OsError> FakeCredentialStore::list(
    std::u16string_view prefix) {
  std::lock_guard lock(mutex_);
  if (auto error = call("list", prefix, read_fault_)) return core::fail(*error);
  const std::u16string folded = key(prefix);
  std::vector<GenericCredential> found;
  for (const auto& [k, credential] : entries_) {
    if (k.starts_with(folded)) found.push_back(credential);
  }
  return found;
}

void FakeCredentialStore::seed(GenericCredential credential) {
  std::lock_guard lock(mutex_);
  const std::u16string k = key(credential.target_name);
  entries_.insert_or_assign(k, std::move(credential));
}

void FakeCredentialStore::fail_reads(std::optional<OsError> error, std::u16string_view prefix) {
  std::lock_guard lock(mutex_);
  read_fault_ = fault(std::move(error), prefix);
}

void FakeCredentialStore::fail_writes(std::optional<OsError> error, std::u16string_view prefix) {
  std::lock_guard lock(mutex_);
  write_fault_ = fault(std::move(error), prefix);
}

void FakeCredentialStore::fail_removes(std::optional<OsError> error, std::u16string_view prefix) {
  std::lock_guard lock(mutex_);
  remove_fault_ = fault(std::move(error), prefix);
}

void FakeCredentialStore::cut_off(bool cut) {
  std::lock_guard lock(mutex_);
  cut_off_ = cut;
}

std::optional<GenericCredential> FakeCredentialStore::get(std::u16string_view target_name) const {
  std::lock_guard lock(mutex_);
  auto found = entries_.find(key(target_name));
  if (found == entries_.end()) return std::nullopt;
  return found->second;
}

std::vector<GenericCredential> FakeCredentialStore::all() const {
  std::lock_guard lock(mutex_);
  std::vector<GenericCredential> out;
  for (const auto& [k, credential] : entries_) out.push_back(credential);
  return out;
}

std::vector<std::string> FakeCredentialStore::calls() const {
  std::lock_guard lock(mutex_);
  return calls_;
}

}  // namespace larkspire::desktop::platform::fake
