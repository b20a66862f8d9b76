#include "larkspire/desktop/integrations/rdp_credential.hpp"

#include <utility>

#include "larkspire/desktop/platform/utf16.hpp"

namespace larkspire::desktop::integrations {
namespace {

using core::SecretBytes;
using platform::GenericCredential;

std::string loan_key(std::string_view target_name) {
  std::string key(target_name);
  for (char& c : key) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return key;
}

// The password as UTF-16 little-endian bytes without a terminator.
SecretBytes password_bytes(std::string_view password) {
  SecretBytes bytes;
  bytes.reserve(2 * password.size());  // no reallocation leaves a copy behind
  platform::for_each_utf16_unit(password, [&](char16_t unit) {
    bytes.push_back(static_cast<std::uint8_t>(unit & 0xFF));
    bytes.push_back(static_cast<std::uint8_t>(unit >> 8));
  });
  return bytes;
}

}  // namespace

SavedCredential::SavedCredential(SavedCredential&& other) noexcept
    : loans_(std::exchange(other.loans_, nullptr)), key_(std::move(other.key_)) {}

SavedCredential& SavedCredential::operator=(SavedCredential&& other) noexcept {
  if (this != &other) {
    restore();
    loans_ = std::exchange(other.loans_, nullptr);
    key_ = std::move(other.key_);
  }
  return *this;
}

void SavedCredential::restore() {
  if (CredentialLoans* loans = std::exchange(loans_, nullptr)) loans->give_back(key_);
}

platform::OsStatus store_credential(platform::CredentialStore& store,
                                    std::u16string_view target_name, std::u16string_view user_name,
                                    const SecretBytes& secret, std::uint32_t persist) {
  GenericCredential record;
  record.target_name = target_name;
  record.user_name = user_name;
  record.secret = secret;  // the record's private copy, wiped when it goes
  record.persist = persist;
  return store.write(record);
}

platform::OsResult<SavedCredential> CredentialLoans::install(std::string_view target_name,
                                                             std::string_view user_name,
                                                             std::string_view password) {
  std::string key = loan_key(target_name);
  const std::u16string target16 = platform::to_utf16(target_name);
  // Held across read and write, so that overlapping launches see one another's loan.
  std::lock_guard lock(mutex_);
  auto running = loans_.find(key);
  std::optional<GenericCredential> earlier;
  if (running == loans_.end()) {
    auto read = store_.read(target16);
    if (!read) return core::fail(read.error());
    earlier = std::move(*read);
  }
  const SecretBytes secret = password_bytes(password);
  platform::OsStatus stored = store_credential(store_, target16, platform::to_utf16(user_name),
                                               secret, platform::kCredPersistSession);
  if (!stored) return core::fail(stored.error());
  if (running == loans_.end()) {
    running = loans_.emplace(key, Loan{target16, std::move(earlier), 0}).first;
  }
  ++running->second.holders;
  return SavedCredential(this, std::move(key));
}

std::size_t CredentialLoans::active() const {
  std::lock_guard lock(mutex_);
  std::size_t holders = 0;
  for (const auto& [key, loan] : loans_) holders += loan.holders;
  return holders;
}

void CredentialLoans::give_back(const std::string& key) {
  std::lock_guard lock(mutex_);
  auto found = loans_.find(key);
  if (found == loans_.end()) return;
  if (--found->second.holders > 0) return;  // another launch still uses the entry
  Loan loan = std::move(found->second);
  loans_.erase(found);
  // Failures are ignored: there is nobody left to tell.
  if (loan.earlier) {
    (void)store_.write(*loan.earlier);
  } else {
    (void)store_.remove(loan.target_name);
  }
}

}  // namespace larkspire::desktop::integrations
