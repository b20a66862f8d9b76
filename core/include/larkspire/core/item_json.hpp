#pragma once
// The JSON form of the vault records, shared with the server and every other client.
//
// Writers are compact, emit members in declaration order and leave out empty lists, empty notes
// and absent optional values of item contents. Those that may hold secrets answer a SecretString,
// which wipes itself; the JsonWriter overloads write into a larger document.
//
// One family of names: write_<record> and read_<record> for a record inside a larger document
// (JsonWriter, JsonReader, JsonTextIn, JsonValueIn) or an already parsed value (members visited in
// ascending byte order of their names; no position in errors), and write_<record>_document and
// read_<record>_document for a whole document holding exactly the record.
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

SecretString write_item_document(const Item& item);
void write_item(JsonWriter& out, const Item& item);
JsonResult<Item> read_item_document(std::string_view text);
JsonResult<Item> read_item(JsonReader& reader);
JsonResult<Item> read_item(const nlohmann::json& value);
template <typename In>  // JsonTextIn or JsonValueIn
JsonResult<Ok> read_item(In& in, Item& out);

std::string write_vault_meta_document(const VaultMeta& meta);
void write_vault_meta(JsonWriter& out, const VaultMeta& meta);
JsonResult<VaultMeta> read_vault_meta_document(std::string_view text);
JsonResult<VaultMeta> read_vault_meta(JsonReader& reader);
JsonResult<VaultMeta> read_vault_meta(const nlohmann::json& value);
template <typename In>  // JsonTextIn or JsonValueIn
JsonResult<Ok> read_vault_meta(In& in, VaultMeta& out);

SecretString write_totp_config_document(const TotpConfig& config);
void write_totp_config(JsonWriter& out, const TotpConfig& config);
JsonResult<TotpConfig> read_totp_config(JsonReader& reader);
JsonResult<TotpConfig> read_totp_config(const nlohmann::json& value);
template <typename In>  // JsonTextIn or JsonValueIn
JsonResult<Ok> read_totp_config(In& in, TotpConfig& out);

SecretString write_custom_field_document(const CustomField& field);
void write_custom_field(JsonWriter& out, const CustomField& field);
JsonResult<CustomField> read_custom_field(JsonReader& reader);
JsonResult<CustomField> read_custom_field(const nlohmann::json& value);
template <typename In>  // JsonTextIn or JsonValueIn
JsonResult<Ok> read_custom_field(In& in, CustomField& out);

// KdfParams: the text form (the stored profile) has its members in declaration order; the value
// form (a server request or answer) has them in the dynamic value's key order.
std::string write_kdf_params_document(const KdfParams& params);
void write_kdf_params(JsonWriter& out, const KdfParams& params);
nlohmann::json write_kdf_params_value(const KdfParams& params);
JsonResult<KdfParams> read_kdf_params(JsonReader& reader);
JsonResult<KdfParams> read_kdf_params(const nlohmann::json& value);
template <typename In>  // JsonTextIn or JsonValueIn
JsonResult<Ok> read_kdf_params(In& in, KdfParams& out);
// A whole server answer that is KdfParams, read straight from its text: it reads where the value
// reader reads the parsed text (of a member given twice the later counts), its errors with
// positions.
JsonResult<KdfParams> read_kdf_params_answer(std::string_view text);

}  // namespace larkspire::core
