#include "larkspire/core/item_json.hpp"
#include "record_readers.hpp"

namespace larkspire::core {

template JsonResult<Ok> deserialize_custom_field(JsonTextIn& in, CustomField& out);
template JsonResult<Ok> deserialize_custom_field(JsonValueIn& in, CustomField& out);
JsonResult<CustomField> deserialize_custom_field(JsonReader& reader) {
  return read_new<JsonTextIn>(reader, deserialize_custom_field<JsonTextIn>);
}
JsonResult<CustomField> deserialize_custom_field(const nlohmann::json& value) {
  return read_new<JsonValueIn>(value, deserialize_custom_field<JsonValueIn>);
}

template JsonResult<Ok> deserialize_totp_config(JsonTextIn& in, TotpConfig& out);
template JsonResult<Ok> deserialize_totp_config(JsonValueIn& in, TotpConfig& out);
JsonResult<TotpConfig> deserialize_totp_config(JsonReader& reader) {
  return read_new<JsonTextIn>(reader, deserialize_totp_config<JsonTextIn>);
}
JsonResult<TotpConfig> deserialize_totp_config(const nlohmann::json& value) {
  return read_new<JsonValueIn>(value, deserialize_totp_config<JsonValueIn>);
}

template JsonResult<Ok> deserialize_vault_meta(JsonTextIn& in, VaultMeta& out);
template JsonResult<Ok> deserialize_vault_meta(JsonValueIn& in, VaultMeta& out);
JsonResult<VaultMeta> deserialize_vault_meta(JsonReader& reader) {
  return read_new<JsonTextIn>(reader, deserialize_vault_meta<JsonTextIn>);
}
JsonResult<VaultMeta> deserialize_vault_meta(const nlohmann::json& value) {
  return read_new<JsonValueIn>(value, deserialize_vault_meta<JsonValueIn>);
}
JsonResult<VaultMeta> vault_meta_from_json(std::string_view text) {
  return read_json_document(text,
                            [](JsonTextIn& in) { return deserialize_vault_meta(in.reader()); });
}

template JsonResult<Ok> deserialize_kdf_params(JsonTextIn& in, KdfParams& out);
template JsonResult<Ok> deserialize_kdf_params(JsonValueIn& in, KdfParams& out);
JsonResult<KdfParams> deserialize_kdf_params(JsonReader& reader) {
  return read_new<JsonTextIn>(reader, deserialize_kdf_params<JsonTextIn>);
}
JsonResult<KdfParams> KdfParams::from_json(const nlohmann::json& value) {
  return read_new<JsonValueIn>(value, deserialize_kdf_params<JsonValueIn>);
}

JsonResult<KdfParams> read_kdf_params_answer(std::string_view text) {
  JsonResult<KdfParams> params{KdfParams{}};
  LARKSPIRE_TRY(read_json_document(text, [&](JsonTextIn& in) {
    return read_record_last_wins(in, records::kKdfParamsFields,
                                 [&](std::size_t member, JsonTextIn& value) {
                                   return read_kdf_params_member(member, value, *params);
                                 });
  }));
  return params;
}

}  // namespace larkspire::core
