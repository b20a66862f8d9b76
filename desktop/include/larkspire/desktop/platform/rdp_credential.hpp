#pragma once
// The temporary credential of a Remote Desktop launch: lent to the credential store under
// "TERMSRV/{host}" (the entry the Remote Desktop client looks up) and given back as the launch
// found it.
//
// Launches for one host that overlap in time share one loan: the first lends the entry, later
// ones only lend it again, and the entry is put back when the last of them gives its loan back.
// Hosts are compared without regard to ASCII case, as the credential store compares them.
//
// While an entry is lent the store also keeps a note of the loan, so that a loan that a process
// could not give back (it was killed, the power went) is given back by the next one: the user's
// own credential, copied whole under kRdpBackupPrefix + "TERMSRV/{host}" with the persistence it
// has, or, when there was none, a marker under kRdpLentPrefix + "TERMSRV/{host}" for the logon
// session (as long as the lent entry lasts). Giving a loan back removes its note.

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "larkspire/desktop/platform/credential_store.hpp"

namespace larkspire::desktop::platform {

inline constexpr std::u16string_view kRdpTargetPrefix = u"TERMSRV/";
// Under the application identifier.
inline constexpr std::u16string_view kRdpBackupPrefix = u"com.larkspire.desktop/rdp-backup/";
inline constexpr std::u16string_view kRdpLentPrefix = u"com.larkspire.desktop/rdp-lent/";

// "TERMSRV/{host}".
std::u16string rdp_target(std::string_view host);

class CredentialLoans;

// One launch's hold on its host's entry. Discarding it (restore_rdp_credential(), or destruction)
// puts the entry back once the last launch of the host lets go.
class SavedCredential {
 public:
  SavedCredential() = default;
  SavedCredential(SavedCredential&& other) noexcept;
  SavedCredential& operator=(SavedCredential&& other) noexcept;
  SavedCredential(const SavedCredential&) = delete;
  SavedCredential& operator=(const SavedCredential&) = delete;
  ~SavedCredential() { restore_rdp_credential(); }

  // Gives the loan back; later calls do nothing.
  void restore_rdp_credential();

 private:
  friend class CredentialLoans;
  SavedCredential(CredentialLoans* loans, std::string key) : loans_(loans), key_(std::move(key)) {}

  CredentialLoans* loans_ = nullptr;
  std::string key_;
};

class CredentialLoans {
 public:
  explicit CredentialLoans(CredentialStore& store) : store_(store) {}
  CredentialLoans(const CredentialLoans&) = delete;
  CredentialLoans& operator=(const CredentialLoans&) = delete;

  // Lends the user name and password for the host: a new loan of its entry, or the running
  // one's again. An entry or a note that cannot be read, or a note that cannot be written,
  // stops a new loan before the entry is touched: the user's own credential could not come back.
  core::Result<SavedCredential, OsError> install_rdp_credential(std::string_view host,
                                                                std::string_view user_name,
                                                                std::string_view password);

  // Gives back every loan whose note is in the store and that no launch of this process holds:
  // the user's own credential written back, or the lent entry deleted, then the note removed.
  // Failures leave the note for a later repair.
  void repair();

  // Loans given out and not yet given back.
  std::size_t active() const;

 private:
  friend class SavedCredential;

  struct Loan {
    std::u16string target;
    // What the entry held before the loan; none when there was no entry.
    std::optional<GenericCredential> earlier;
    std::size_t holders = 0;
  };

  void give_back(const std::string& key);
  // What a loan that was not given back found in the entry: none when the store holds no note
  // for the target (or only one that the user's own entry has since replaced, which goes).
  core::Result<std::optional<std::optional<GenericCredential>>, OsError> left_behind(
      std::u16string_view target);
  // Writes the earlier credential back, or deletes the entry; then removes the notes.
  void put_back(std::u16string_view target, const std::optional<GenericCredential>& earlier);
  void drop_notes(std::u16string_view target);

  CredentialStore& store_;
  mutable std::mutex mutex_;
  std::map<std::string, Loan> loans_;  // by the ASCII-lower-cased host
};

}  // namespace larkspire::desktop::platform
