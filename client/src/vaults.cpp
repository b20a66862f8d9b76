// Creating and deleting vaults. Both let the synchronisation that follows bring the store up to
// date; neither writes it directly.

#include "error_lift.hpp"
#include "larkspire/client/client.hpp"
#include "larkspire/client/server_request.hpp"
#include "larkspire/core/base64.hpp"
#include "larkspire/core/unicode.hpp"
#include "vault_access.hpp"

namespace larkspire::client {

ClientResult<core::Uuid> Client::create_vault(std::string_view name) {
  const core::Uuid vault_id = core::Uuid::new_v4();
  const core::Key32 vault_key = core::random_key();

  core::VaultMeta meta;
  meta.name = std::string(core::trim_unicode(name));
  auto sealed_meta =
      LARKSPIRE_TRY(core_to_client(core::encrypt_vault_meta(vault_key, vault_id, meta)));

  auto keys = LARKSPIRE_TRY(require_unlocked(*this));
  auto wrapped = LARKSPIRE_TRY(core_to_client(core::wrap_key(keys->public_key, vault_key)));

  const nlohmann::json body = {{"id", path_uuid(vault_id)},
                               {"meta", core::b64_encode(sealed_meta)},
                               {"wrapped_key", core::b64_encode(wrapped)}};
  LARKSPIRE_TRY(api_request_text(HttpMethod::Post, "/v1/vaults", body));
  LARKSPIRE_TRY(sync());
  return vault_id;
}

ClientResult<core::Ok> Client::delete_vault(const core::Uuid& vault_id) {
  LARKSPIRE_TRY(
      api_request_text(HttpMethod::Delete, "/v1/vaults/" + path_uuid(vault_id), std::nullopt));
  return sync();
}

}  // namespace larkspire::client
