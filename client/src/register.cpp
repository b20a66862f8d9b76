// Registration: new account keys, sent to the server as a key bundle with the caller's e-mail
// address, name and invitation code. Neither the store nor the session changes.

#include "error_lift.hpp"
#include "larkspire/client/client.hpp"
#include "larkspire/client/server_request.hpp"
#include "larkspire/core/base64.hpp"
#include "larkspire/core/item_json.hpp"
#include "larkspire/core/json_value.hpp"
#include "larkspire/core/unicode.hpp"

namespace larkspire::client {
namespace {

// What the server keeps of the new account's keys; members sorted by name, "kdf" included.
nlohmann::json key_bundle_json(const core::NewAccountKeys& account) {
  core::SecretString auth_key;
  auth_key.reserve(core::b64_encoded_size(account.auth_key.size()));
  core::b64_encode_append(auth_key, account.auth_key);
  return {{"kdf", core::KdfParams::to_json(account.kdf)},
          {"auth_key", std::string_view(auth_key)},
          {"public_key", core::b64_encode(account.public_key)},
          {"encrypted_private_key", core::b64_encode(account.encrypted_private_key)}};
}

nlohmann::json invite_json(const std::optional<std::string>& invite) {
  if (!invite) return nullptr;
  std::string_view code = core::trim_unicode(*invite);
  if (code.empty()) return nullptr;
  return code;
}

ClientError registration_error(ClientError error) {
  switch (error.kind) {
    case ClientErrorKind::Forbidden:
      return ClientError::of(ClientErrorKind::InviteRequired);
    case ClientErrorKind::Conflict:
      return ClientError::api(409, "email already registered");
    default:
      return error;
  }
}

}  // namespace

ClientResult<core::Ok> Client::register_account(std::string_view server, std::string_view email,
                                                std::string_view name, std::string_view password,
                                                const std::optional<std::string>& invite) {
  auto account = LARKSPIRE_TRY(core_to_client(core::create_account_keys_default(password)));
  // Registration does not sign in: the opened keys go at once.
  core::wipe_key(account.keys.private_key);
  core::wipe_key(account.keys.public_key);
  core::wipe_key(account.keys.auth_key);

  // E-mail address and name go as typed: unlike sign-in, nothing is trimmed or lower-cased.
  // Built as the optional that send_request_text takes, so that no unwiped copy of the auth key is
  // made.
  std::optional<nlohmann::json> body(key_bundle_json(account));
  (*body)["email"] = email;
  (*body)["name"] = name;
  (*body)["invite"] = invite_json(invite);
  auto answer = send_request_text(http_, normalize_server_url(server), "/v1/register",
                                  HttpMethod::Post, std::nullopt, body,
                                  {.same_origin_redirects = true});
  core::wipe_json_strings(*body);
  if (!answer) return core::fail(registration_error(std::move(answer).error()));
  return core::Ok{};
}

}  // namespace larkspire::client
