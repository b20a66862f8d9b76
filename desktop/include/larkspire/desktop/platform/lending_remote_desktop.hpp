#pragma once
// Remote Desktop whose client signs in with a credential lent to the credential store: mstsc.exe
// finds the one of a host under "TERMSRV/{host}". Around the clients of another RemoteDesktop,
// in the launch's order: the client is made ready (its connection file written), then the
// credential lent, then the client started; a credential that cannot be lent removes what the
// client was given, and "Could not store the credential: {}" ends the launch.

#include <cstddef>
#include <memory>
#include <string_view>

#include "larkspire/desktop/platform/credential_store.hpp"
#include "larkspire/desktop/platform/rdp_credential.hpp"
#include "larkspire/desktop/platform/remote_desktop.hpp"

namespace larkspire::desktop::platform {

class LendingRemoteDesktop final : public RemoteDesktop {
 public:
  LendingRemoteDesktop(RemoteDesktop& clients, CredentialStore& store)
      : clients_(clients), loans_(store) {}

  core::TextResult<std::unique_ptr<RemoteDesktopClient>> prepare(
      const RdpConnection& connection, std::string_view password) override;
  void restore_left_behind() override { loans_.repair(); }

  // Loans given out and not yet taken back.
  std::size_t active_loans() const { return loans_.active(); }

 private:
  RemoteDesktop& clients_;
  CredentialLoans loans_;
};

}  // namespace larkspire::desktop::platform
