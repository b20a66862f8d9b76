#include "larkspire/desktop/platform/rdp_credential.hpp"

#include <utility>

#include "larkspire/core/unicode.hpp"
#include "larkspire/desktop/platform/utf16.hpp"

namespace larkspire::desktop::platform {
namespace {

using Done = core::Result<core::Ok, OsError>;

constexpr std::u16string_view kLentMarkerComment =
    u"Remote Desktop credential lent by Larkspire; there was none before";

// The password as UTF-16 little-endian bytes without a terminator.
core::SecretBytes password_bytes(std::string_view password) {
  core::SecretBytes bytes;
  bytes.reserve(2 * password.size());  // no reallocation leaves a copy behind
  for_each_utf16_unit(password, [&](char16_t unit) {
    bytes.push_back(static_cast<std::uint8_t>(unit & 0xFF));
    bytes.push_back(static_cast<std::uint8_t>(unit >> 8));
  });
  return bytes;
}

std::u16string joined(std::u16string_view prefix, std::u16string_view target) {
  std::u16string name(prefix);
  name += target;
  return name;
}

// ASCII case-insensitive prefix test, as target names compare.
bool starts_with_folded(std::u16string_view text, std::u16string_view prefix) {
  if (text.size() < prefix.size()) return false;
  auto fold = [](char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c - u'A' + u'a') : c; };
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (fold(text[i]) != fold(prefix[i])) return false;
  }
  return true;
}

// The session credential that stands in for the host's entry during a loan.
GenericCredential lent_credential(std::u16string_view target, std::string_view user_name,
                                  std::string_view password) {
  GenericCredential lent;
  lent.target_name = target;
  lent.user_name = to_utf16(user_name);
  lent.secret = password_bytes(password);
  lent.persist = kCredPersistSession;
  return lent;
}

// The note of a new loan: the earlier credential whole under the backup target, or the marker.
GenericCredential loan_note(std::u16string_view target,
                            const std::optional<GenericCredential>& earlier) {
  if (earlier) {
    GenericCredential backup = *earlier;
    backup.target_name = joined(kRdpBackupPrefix, target);
    return backup;
  }
  GenericCredential marker;
  marker.target_name = joined(kRdpLentPrefix, target);
  marker.persist = kCredPersistSession;
  marker.comment = std::u16string(kLentMarkerComment);
  return marker;
}

Done remove_if_present(CredentialStore& store, std::u16string_view target) {
  Done removed = store.remove(target);
  if (!removed && removed.error().code == kErrorNotFound) return core::Ok{};
  return removed;
}

}  // namespace

std::u16string rdp_target(std::string_view host) {
  return joined(kRdpTargetPrefix, to_utf16(host));
}

SavedCredential::SavedCredential(SavedCredential&& other) noexcept
    : loans_(std::exchange(other.loans_, nullptr)), key_(std::move(other.key_)) {}

SavedCredential& SavedCredential::operator=(SavedCredential&& other) noexcept {
  if (this != &other) {
    restore_rdp_credential();
    loans_ = std::exchange(other.loans_, nullptr);
    key_ = std::move(other.key_);
  }
  return *this;
}

void SavedCredential::restore_rdp_credential() {
  if (CredentialLoans* loans = std::exchange(loans_, nullptr)) loans->give_back(key_);
}

core::Result<SavedCredential, OsError> CredentialLoans::install_rdp_credential(
    std::string_view host, std::string_view user_name, std::string_view password) {
  std::string key = core::to_lower_ascii(host);
  // Held across the store's calls, so that overlapping launches see one another's loan.
  std::lock_guard lock(mutex_);
  auto running = loans_.find(key);
  if (running != loans_.end()) {
    LARKSPIRE_TRY(store_.write(lent_credential(running->second.target, user_name, password)));
  } else {
    Loan loan{rdp_target(host), std::nullopt, 0};
    // A loan that an earlier process left behind knows what the entry held before it.
    auto left = LARKSPIRE_TRY(left_behind(loan.target));
    const bool noted = left.has_value();
    if (noted) {
      loan.earlier = std::move(*left);
    } else {
      loan.earlier = LARKSPIRE_TRY(store_.read(loan.target));
      LARKSPIRE_TRY(store_.write(loan_note(loan.target, loan.earlier)));
    }
    Done lent = store_.write(lent_credential(loan.target, user_name, password));
    if (!lent) {
      if (!noted) drop_notes(loan.target);
      return core::fail(lent.error());
    }
    running = loans_.emplace(key, std::move(loan)).first;
  }
  ++running->second.holders;
  return SavedCredential(this, std::move(key));
}

void CredentialLoans::repair() {
  std::lock_guard lock(mutex_);
  for (std::u16string_view prefix : {kRdpBackupPrefix, kRdpLentPrefix}) {
    auto notes = store_.list(prefix);
    if (!notes) continue;
    for (const GenericCredential& note : *notes) {
      if (!starts_with_folded(note.target_name, prefix)) continue;
      const std::u16string_view target =
          std::u16string_view(note.target_name).substr(prefix.size());
      if (!starts_with_folded(target, kRdpTargetPrefix)) continue;
      const std::string host = to_utf8(target.substr(kRdpTargetPrefix.size()));
      if (loans_.contains(core::to_lower_ascii(host))) continue;  // still lent by this process
      auto left = left_behind(target);
      if (left && *left) put_back(target, **left);
    }
  }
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
  put_back(loan.target, loan.earlier);
}

core::Result<std::optional<std::optional<GenericCredential>>, OsError> CredentialLoans::left_behind(
    std::u16string_view target) {
  using Left = std::optional<std::optional<GenericCredential>>;
  auto backup = LARKSPIRE_TRY(store_.read(joined(kRdpBackupPrefix, target)));
  auto marker = LARKSPIRE_TRY(store_.read(joined(kRdpLentPrefix, target)));
  if (!backup && !marker) return Left();
  // A loan writes a session credential: any other in the entry the user saved since.
  auto current = LARKSPIRE_TRY(store_.read(target));
  if (current && current->persist != kCredPersistSession) {
    drop_notes(target);
    return Left();
  }
  if (!backup) return Left(std::in_place, std::nullopt);
  backup->target_name = target;
  return Left(std::in_place, std::move(backup));
}

void CredentialLoans::put_back(std::u16string_view target,
                               const std::optional<GenericCredential>& earlier) {
  const Done done = earlier ? store_.write(*earlier) : remove_if_present(store_, target);
  // Failures are ignored, but the note stays, for the next start or quit to try again.
  if (done) drop_notes(target);
}

void CredentialLoans::drop_notes(std::u16string_view target) {
  (void)remove_if_present(store_, joined(kRdpBackupPrefix, target));
  (void)remove_if_present(store_, joined(kRdpLentPrefix, target));
}

}  // namespace larkspire::desktop::platform
