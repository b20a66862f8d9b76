#pragma once
// The temporary credential of a Remote Desktop launch: lent to the credential store under
// "TERMSRV/{host}" and given back as the launch found it.
//
// Launches for one target that overlap in time share one loan: the first saves the entry it
// finds, later ones only replace the temporary credential, and the entry is put back when the
// last of them gives its loan back. Targets are compared without regard to ASCII case, as the
// credential store compares them.

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "larkspire/desktop/platform/credential_store.hpp"

namespace larkspire::desktop::integrations {

class CredentialLoans;

// One launch's hold on its target's entry. Discarding it (restore(), or destruction) puts the
// entry back once the last launch of the target lets go.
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

  // Saves the entry that the target has (unless a launch of it runs already), then writes the
  // user name and password as a session credential. A read failure other than "no such entry"
  // stops it, so that the user's own credential is never replaced and then deleted.
  platform::OsResult<SavedCredential> install(std::string_view target_name,
                                              std::string_view user_name,
                                              std::string_view password);

  // Loans given out and not yet given back.
  std::size_t active() const;

 private:
  friend class SavedCredential;

  struct Loan {
    std::u16string target_name;
    std::optional<platform::GenericCredential> earlier;
    std::size_t holders = 0;
  };

  void give_back(const std::string& key);

  platform::CredentialStore& store_;
  mutable std::mutex mutex_;
  std::map<std::string, Loan> loans_;  // by the ASCII-lower-cased target name
};

// CredWriteW of a generic credential without comment, alias or attributes.
platform::OsStatus store_credential(platform::CredentialStore& store,
                                    std::u16string_view target_name, std::u16string_view user_name,
                                    const core::SecretBytes& secret, std::uint32_t persist);

}  // namespace larkspire::desktop::integrations
