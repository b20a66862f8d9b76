#pragma once
// The JSON form of the vault records, shared with the server and every other client.
//
// Writers are compact, emit members in declaration order and leave out empty lists, empty notes
// and absent optional values of item contents. Those that may hold secrets answer a SecretString,
// which wipes itself; the JsonWriter overloads write into a larger document.
//
// Readers come in three forms:
// - *_from_json(text): a whole document holding exactly the record;
// - deserialize_*(JsonReader&): the record at the reader's position in a larger document;
// - deserialize_*(const nlohmann::json&): an already parsed value (members visited in ascending
//   byte order of their names; no position in errors).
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

std::string serialize_vault_meta(const VaultMeta& meta);
void serialize_vault_meta(JsonWriter& out, const VaultMeta& meta);
JsonResult<VaultMeta> vault_meta_from_json(std::string_view text);
JsonResult<VaultMeta> deserialize_vault_meta(JsonReader& reader);
JsonResult<VaultMeta> deserialize_vault_meta(const nlohmann::json& value);

SecretString serialize_totp_config(const TotpConfig& config);
void serialize_totp_config(JsonWriter& out, const TotpConfig& config);
JsonResult<TotpConfig> deserialize_totp_config(JsonReader& reader);
JsonResult<TotpConfig> deserialize_totp_config(const nlohmann::json& value);

SecretString serialize_custom_field(const CustomField& field);
void serialize_custom_field(JsonWriter& out, const CustomField& field);
JsonResult<CustomField> deserialize_custom_field(JsonReader& reader);
JsonResult<CustomField> deserialize_custom_field(const nlohmann::json& value);

// KdfParams as text (the stored profile): members in declaration order. The dynamic forms are
// KdfParams::from_json and KdfParams::to_json.
std::string serialize_kdf_params(const KdfParams& params);
void serialize_kdf_params(JsonWriter& out, const KdfParams& params);
JsonResult<KdfParams> deserialize_kdf_params(JsonReader& reader);
JsonResult<KdfParams> deserialize_kdf_params(const nlohmann::json& value);

// The same readers for record readers written over either source (json_record.hpp), e.g. a
// server answer or document that holds these records.
JsonResult<Ok> read_item(JsonTextIn& in, Item& out);
JsonResult<Ok> read_item(JsonValueIn& in, Item& out);
JsonResult<Ok> read_vault_meta(JsonTextIn& in, VaultMeta& out);
JsonResult<Ok> read_vault_meta(JsonValueIn& in, VaultMeta& out);
JsonResult<Ok> read_totp_config(JsonTextIn& in, TotpConfig& out);
JsonResult<Ok> read_totp_config(JsonValueIn& in, TotpConfig& out);
JsonResult<Ok> read_custom_field(JsonTextIn& in, CustomField& out);
JsonResult<Ok> read_custom_field(JsonValueIn& in, CustomField& out);
JsonResult<Ok> read_kdf_params(JsonTextIn& in, KdfParams& out);
JsonResult<Ok> read_kdf_params(JsonValueIn& in, KdfParams& out);

}  // namespace larkspire::core
