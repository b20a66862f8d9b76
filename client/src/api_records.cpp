#include "larkspire/client/api_records.hpp"

#include "answer_fields.hpp"

namespace larkspire::client {

RecordResult<ApiVault> ApiVault::from_json(const nlohmann::json& value) {
  if (!value.is_object()) return not_an_object();
  AnswerFields fields(value);
  ApiVault vault;
  LARKSPIRE_READ(vault.id, fields.uuid("id"));
  LARKSPIRE_READ(vault.meta, fields.base64("meta"));
  LARKSPIRE_READ(vault.key_version, fields.integer<std::int32_t>("key_version"));
  LARKSPIRE_READ(vault.role, fields.text("role"));
  LARKSPIRE_READ(vault.wrapped_key, fields.base64("wrapped_key"));
  return vault;
}

RecordResult<ApiItem> ApiItem::from_json(const nlohmann::json& value) {
  if (!value.is_object()) return not_an_object();
  AnswerFields fields(value);
  ApiItem item;
  LARKSPIRE_READ(item.id, fields.uuid("id"));
  LARKSPIRE_READ(item.revision, fields.integer<std::int64_t>("revision"));
  LARKSPIRE_READ(item.blob, fields.nullable_text("blob"));
  return item;
}

RecordResult<ApiItems> ApiItems::from_json(const nlohmann::json& value) {
  if (!value.is_object()) return not_an_object();
  AnswerFields fields(value);
  ApiItems items;
  LARKSPIRE_READ(items.seq, fields.integer<std::int64_t>("seq"));
  LARKSPIRE_READ(items.key_version, fields.integer<std::int32_t>("key_version"));
  const nlohmann::json* list = fields.member("items");
  if (list == nullptr) return core::fail(std::string("missing member `items`"));
  LARKSPIRE_READ(items.items, list_from_json<ApiItem>(*list));
  return items;
}

RecordResult<ApiWrite> ApiWrite::from_json(const nlohmann::json& value) {
  if (!value.is_object()) return not_an_object();
  AnswerFields fields(value);
  ApiWrite write;
  LARKSPIRE_READ(write.revision, fields.integer<std::int64_t>("revision"));
  return write;
}

RecordResult<ApiMember> ApiMember::from_json(const nlohmann::json& value) {
  if (!value.is_object()) return not_an_object();
  AnswerFields fields(value);
  ApiMember member;
  LARKSPIRE_READ(member.user_id, fields.uuid("user_id"));
  LARKSPIRE_READ(member.email, fields.text("email"));
  LARKSPIRE_READ(member.name, fields.text("name"));
  LARKSPIRE_READ(member.role, fields.text_or("role", ""));
  LARKSPIRE_READ(member.public_key, fields.base64("public_key"));
  return member;
}

namespace {

RecordResult<Login> read_login(const nlohmann::json& value) {
  if (!value.is_object()) return not_an_object();
  AnswerFields fields(value);
  Login login;
  LARKSPIRE_READ(login.token, fields.text("token"));
  LARKSPIRE_READ(login.user_id, fields.uuid("user_id"));
  LARKSPIRE_READ(login.name, fields.text("name"));
  LARKSPIRE_READ(login.is_admin, fields.boolean("is_admin"));
  LARKSPIRE_READ(login.encrypted_private_key, fields.base64("encrypted_private_key"));
  return login;
}

}  // namespace

ClientResult<Login> Login::from_json(const nlohmann::json& value) {
  return bad_response_on_failure(read_login(value));
}

}  // namespace larkspire::client
