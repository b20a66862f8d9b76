#pragma once
// The stored credentials that a Remote Desktop client finds for a host (the Credential Manager's
// TERMSRV/{host} entries on Windows), lent for the time of a session and put back afterwards.

#include <memory>
#include <string_view>

#include "larkspire/core/result.hpp"
#include "larkspire/desktop/platform/os_error.hpp"

namespace larkspire::desktop::platform {

// One host's entry while it is lent. Letting it go leaves the entry as it is.
class CredentialLoan {
 public:
  virtual ~CredentialLoan() = default;
  // Lends another user name and password in place of the lent ones.
  virtual core::Result<core::Ok, OsError> lend_again(std::string_view user_name,
                                                     std::string_view password) = 0;
  // Puts back what the entry held before the loan, or removes it when there was none; once.
  // Failures are ignored: there is nobody left to tell.
  virtual void restore() = 0;
};

class CredentialStore {
 public:
  virtual ~CredentialStore() = default;
  // Keeps what the host's entry holds, then stores the user name and password in it for this
  // logon session. An entry that cannot be read stops the loan before anything is written, so
  // that the user's own credential is never replaced and then lost.
  virtual core::Result<std::unique_ptr<CredentialLoan>, OsError> lend(
      std::string_view host, std::string_view user_name, std::string_view password) = 0;
};

}  // namespace larkspire::desktop::platform
