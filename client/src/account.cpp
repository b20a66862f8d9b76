// The session's status, the offline unlock and the session record they install.

#include "error_lift.hpp"
#include "larkspire/client/client.hpp"
#include "sign_in_steps.hpp"

namespace larkspire::client {

void wipe_derived_keys(core::DerivedKeys& derived) {
  auto bytes = derived.bytes();
  core::wipe_bytes(bytes.data(), bytes.size());
}

void install_session(Client& client, std::string server, std::optional<core::SecretString> token,
                     core::UnlockedKeys&& keys, core::DerivedKeys&& derived, bool is_admin) {
  Session session;
  session.server = std::move(server);
  session.token = std::move(token);
  session.keys = std::move(keys);
  session.derived = std::move(derived);
  session.is_admin = is_admin;
  client.set_session(std::move(session));
}

ClientResult<SessionStatus> unlock_from_profile(Client& client, const Profile& profile,
                                                std::string_view password) {
  auto derived = LARKSPIRE_TRY(core_to_client(core::derive_keys(password, profile.kdf)));
  auto keys = core::unlock_private_key(core::DerivedKeys(derived), profile.encrypted_private_key);
  if (!keys) {
    wipe_derived_keys(derived);
    if (keys.error().kind == core::CoreErrorKind::Decrypt) {
      return core::fail(ClientError::of(ClientErrorKind::Unauthorized));
    }
    return core::fail(ClientError::from_core(std::move(keys).error()));
  }
  install_session(client, profile.server, std::nullopt, std::move(*keys), std::move(derived),
                  false);
  return client.session_status();
}

ClientResult<SessionStatus> Client::unlock_with_profile(std::string_view password) {
  auto stored = LARKSPIRE_TRY(store_to_client(store().load_profile()));
  if (!stored) return core::fail(ClientError::of(ClientErrorKind::NotFound));
  return unlock_from_profile(*this, *stored, password);
}

bool same_account(std::optional<Profile> stored, std::string_view server,
                  const core::Uuid& user_id) {
  return stored && stored->server == server && stored->user_id == user_id;
}

ClientResult<SessionStatus> Client::session_status() {
  auto stored = LARKSPIRE_TRY(store_to_client(store().load_profile()));
  const std::optional<Session>& session = session_;
  SessionStatus status;
  status.unlocked = session.has_value();
  status.online = session && session->token.has_value();
  status.is_admin = session && session->is_admin;
  if (std::optional<Profile>& profile = stored) {
    status.server = std::move(profile->server);
    status.email = std::move(profile->email);
    status.name = std::move(profile->name);
  }
  return status;
}

}  // namespace larkspire::client
