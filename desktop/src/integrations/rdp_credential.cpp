#include "larkspire/desktop/integrations/rdp_credential.hpp"

#include <utility>

#include "larkspire/core/unicode.hpp"

namespace larkspire::desktop::integrations {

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

core::Result<SavedCredential, platform::OsError> CredentialLoans::install(
    std::string_view host, std::string_view user_name, std::string_view password) {
  std::string key = core::to_lower_ascii(host);
  // Held across the store's calls, so that overlapping launches see one another's loan.
  std::lock_guard lock(mutex_);
  auto running = loans_.find(key);
  if (running != loans_.end()) {
    core::Result<core::Ok, platform::OsError> lent =
        running->second.loan->lend_again(user_name, password);
    if (!lent) return core::fail(lent.error());
  } else {
    auto lent = store_.lend(host, user_name, password);
    if (!lent) return core::fail(lent.error());
    running = loans_.emplace(key, Loan{std::move(*lent), 0}).first;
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
  loan.loan->restore();
}

}  // namespace larkspire::desktop::integrations
