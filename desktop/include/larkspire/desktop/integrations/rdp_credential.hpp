#pragma once
// The temporary credential of a Remote Desktop launch: lent to the credential store for the
// host and given back as the launch found it.
//
// Launches for one host that overlap in time share one loan: the first lends the entry, later
// ones only lend it again, and the entry is put back when the last of them gives its loan back.
// Hosts are compared without regard to ASCII case, as the credential store compares them.

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "larkspire/desktop/platform/credential_store.hpp"

namespace larkspire::desktop::integrations {

class CredentialLoans;

// One launch's hold on its host's entry. Discarding it (restore(), or destruction) puts the
// entry back once the last launch of the host lets go.
class SavedCredential {
 public:
  SavedCredential() = default;
  SavedCredential(SavedCredential&& other) noexcept;
  SavedCredential& operator=(SavedCredential&& other) noexcept;
  SavedCredential(const SavedCredential&) = delete;
  SavedCredential& operator=(const SavedCredential&) = delete;
  ~SavedCredential() { restore(); }

  // Gives the loan back; later calls do nothing.
  void restore();

 private:
  friend class CredentialLoans;
  SavedCredential(CredentialLoans* loans, std::string key) : loans_(loans), key_(std::move(key)) {}

  CredentialLoans* loans_ = nullptr;
  std::string key_;
};

class CredentialLoans {
 public:
  explicit CredentialLoans(platform::CredentialStore& store) : store_(store) {}
  CredentialLoans(const CredentialLoans&) = delete;
  CredentialLoans& operator=(const CredentialLoans&) = delete;

  // Lends the user name and password for the host: a new loan of its entry, or the running
  // one's again.
  core::Result<SavedCredential, platform::OsError> install(std::string_view host,
                                                           std::string_view user_name,
                                                           std::string_view password);

  // Loans given out and not yet given back.
  std::size_t active() const;

 private:
  friend class SavedCredential;

  struct Loan {
    std::unique_ptr<platform::CredentialLoan> loan;
    std::size_t holders = 0;
  };

  void give_back(const std::string& key);

  platform::CredentialStore& store_;
  mutable std::mutex mutex_;
  std::map<std::string, Loan> loans_;  // by the ASCII-lower-cased host
};

}  // namespace larkspire::desktop::integrations
