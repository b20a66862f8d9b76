#pragma once
// The JSON form of the vault records, shared with the server and every other client.
//
// Writers are compact, emit members in declaration order and leave out empty lists, empty notes
// and absent optional values of item contents. Those that may hold secrets answer a SecretString,
// which wipes itself; the JsonWriter overloads write into a larger document.
//
// serialize_<record> writes the record's compact text, or into a larger document (JsonWriter);
// deserialize_<record> reads it inside a larger document (JsonReader, JsonTextIn, JsonValueIn) or
// from an already parsed value (members visited in ascending byte order of their names; no
// position in errors); item_from_json and vault_meta_from_json read a whole document holding
// exactly the record.
// A read yields the whole record or one error, never part of a record. Only the shapes the
// writers produce are accepted: records as objects, kinds and algorithms as their texts.

#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>

#include "larkspire/core/item.hpp"
#include "larkspire/core/json_reader.hpp"
#include "larkspire/core/json_writer.hpp"

namespace larkspire::core {

class JsonTextIn;
class JsonValueIn;

SecretString serialize_item(const Item& item);
void serialize_item(JsonWriter& out, const Item& item);
JsonResult<Item> item_from_json(std::string_view text);
JsonResult<Item> deserialize_item(JsonReader& reader);
JsonResult<Item> deserialize_item(const nlohmann::json& value);
template <typename In>  // JsonTextIn or JsonValueIn
JsonResult<Ok> deserialize_item(In& in, Item& out);

std::string serialize_vault_meta(const VaultMeta& meta);
void serialize_vault_meta(JsonWriter& out, const VaultMeta& meta);
JsonResult<VaultMeta> vault_meta_from_json(std::string_view text);
JsonResult<VaultMeta> deserialize_vault_meta(JsonReader& reader);
JsonResult<VaultMeta> deserialize_vault_meta(const nlohmann::json& value);
template <typename In>  // JsonTextIn or JsonValueIn
JsonResult<Ok> deserialize_vault_meta(In& in, VaultMeta& out);

SecretString serialize_totp_config(const TotpConfig& config);
void serialize_totp_config(JsonWriter& out, const TotpConfig& config);
JsonResult<TotpConfig> deserialize_totp_config(JsonReader& reader);
JsonResult<TotpConfig> deserialize_totp_config(const nlohmann::json& value);
template <typename In>  // JsonTextIn or JsonValueIn
JsonResult<Ok> deserialize_totp_config(In& in, TotpConfig& out);

SecretString serialize_custom_field(const CustomField& field);
void serialize_custom_field(JsonWriter& out, const CustomField& field);
JsonResult<CustomField> deserialize_custom_field(JsonReader& reader);
JsonResult<CustomField> deserialize_custom_field(const nlohmann::json& value);
template <typename In>  // JsonTextIn or JsonValueIn
JsonResult<Ok> deserialize_custom_field(In& in, CustomField& out);

// KdfParams as text (the stored profile): members in declaration order. Its value forms (a server
// request or answer) are KdfParams::from_json and KdfParams::to_json.
std::string serialize_kdf_params(const KdfParams& params);
void serialize_kdf_params(JsonWriter& out, const KdfParams& params);
JsonResult<KdfParams> deserialize_kdf_params(JsonReader& reader);
template <typename In>  // JsonTextIn or JsonValueIn
JsonResult<Ok> deserialize_kdf_params(In& in, KdfParams& out);
// A whole server answer that is KdfParams, read straight from its text: it reads where the value
// reader reads the parsed text (of a member given twice the later counts), its errors with
// positions.
JsonResult<KdfParams> read_kdf_params_answer(std::string_view text);

}  // namespace larkspire::core
