#include "larkspire/core/item_json.hpp"
#include "record_readers.hpp"

namespace larkspire::core {

LARKSPIRE_DEFINE_RECORD_READERS(CustomField, custom_field)
LARKSPIRE_DEFINE_RECORD_READERS(TotpConfig, totp_config)
LARKSPIRE_DEFINE_RECORD_READERS(VaultMeta, vault_meta)
LARKSPIRE_DEFINE_RECORD_READERS(KdfParams, kdf_params)

JsonResult<VaultMeta> vault_meta_from_json(std::string_view text) {
  return read_json_document(text, [](JsonTextIn& in) {
    return records::read_new<VaultMeta>(in, records::read_vault_meta<JsonTextIn>);
  });
}

Result<KdfParams, JsonError> KdfParams::from_json(const nlohmann::json& value) {
  return deserialize_kdf_params(value);
}

}  // namespace larkspire::core
