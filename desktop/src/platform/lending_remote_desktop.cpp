#include "larkspire/desktop/platform/lending_remote_desktop.hpp"

#include <utility>

namespace larkspire::desktop::platform {
namespace {

// The client, and the loan it signs in with.
class LentClient final : public RemoteDesktopClient {
 public:
  LentClient(std::unique_ptr<RemoteDesktopClient> client, SavedCredential saved)
      : client_(std::move(client)), saved_(std::move(saved)) {}

  core::Result<core::Ok, OsError> start() override { return client_->start(); }
  core::Result<bool, OsError> has_ended() override { return client_->has_ended(); }
  void remove_files() override { client_->remove_files(); }
  void take_back_credential() override { saved_.restore_rdp_credential(); }

 private:
  std::unique_ptr<RemoteDesktopClient> client_;
  // After the client: the loan goes back before the client is let go.
  SavedCredential saved_;
};

}  // namespace

core::TextResult<std::unique_ptr<RemoteDesktopClient>> LendingRemoteDesktop::prepare(
    const RdpConnection& connection, std::string_view password) {
  auto client = LARKSPIRE_TRY(clients_.prepare(connection, password));
  core::Result<SavedCredential, OsError> saved =
      loans_.install_rdp_credential(connection.host, connection.user_name, password);
  if (!saved) {
    client->remove_files();
    return core::fail("Could not store the credential: " + os_error_text(saved.error()));
  }
  return std::unique_ptr<RemoteDesktopClient>(
      std::make_unique<LentClient>(std::move(client), std::move(*saved)));
}

}  // namespace larkspire::desktop::platform
