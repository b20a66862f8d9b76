#pragma once
// Remote Desktop credentials in the Credential Manager: a loan reads the host's generic entry
// "TERMSRV/{host}" (the one mstsc.exe looks up) and writes the lent user name and password there
// as a session credential; restoring writes back what was read, or deletes the entry.

#include <memory>
#include <string_view>

#include "larkspire/desktop/platform/credential_store.hpp"
#include "larkspire/desktop/platform/win32/credential_manager.hpp"

namespace larkspire::desktop::platform::win32 {

class Win32CredentialStore final : public CredentialStore {
 public:
  explicit Win32CredentialStore(CredentialManager& manager) : manager_(manager) {}

  core::Result<std::unique_ptr<CredentialLoan>, OsError> lend(std::string_view host,
                                                              std::string_view user_name,
                                                              std::string_view password) override;

 private:
  CredentialManager& manager_;
};

}  // namespace larkspire::desktop::platform::win32
