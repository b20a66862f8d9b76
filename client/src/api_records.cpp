#include "larkspire/client/api_records.hpp"

#include "answer_fields.hpp"

namespace larkspire::client {

RecordResult<ApiVault> ApiVault::from_json(const nlohmann::json& value) {
  if (!value.is_object()) return not_an_object();
  AnswerFields fields(value);
  ApiVault vault;
  vault.id = LARKSPIRE_TRY(fields.uuid("id"));
  vault.meta = LARKSPIRE_TRY(fields.base64("meta"));
  vault.key_version = LARKSPIRE_TRY(fields.integer<std::int32_t>("key_version"));
  vault.role = LARKSPIRE_TRY(fields.text("role"));
  vault.wrapped_key = LARKSPIRE_TRY(fields.base64("wrapped_key"));
  return vault;
}

RecordResult<ApiItem> ApiItem::from_json(const nlohmann::json& value) {
  if (!value.is_object()) return not_an_object();
  AnswerFields fields(value);
  ApiItem item;
  item.id = LARKSPIRE_TRY(fields.uuid("id"));
  item.revision = LARKSPIRE_TRY(fields.integer<std::int64_t>("revision"));
  item.blob = LARKSPIRE_TRY(fields.nullable_text("blob"));
  return item;
}

RecordResult<ApiItems> ApiItems::from_json(const nlohmann::json& value) {
  if (!value.is_object()) return not_an_object();
  AnswerFields fields(value);
  ApiItems items;
  items.seq = LARKSPIRE_TRY(fields.integer<std::int64_t>("seq"));
  items.key_version = LARKSPIRE_TRY(fields.integer<std::int32_t>("key_version"));
  const nlohmann::json* list = fields.member("items");
  if (list == nullptr) return core::fail(std::string("missing member `items`"));
  items.items = LARKSPIRE_TRY(list_from_json<ApiItem>(*list));
  return items;
}

RecordResult<ApiWrite> ApiWrite::from_json(const nlohmann::json& value) {
  if (!value.is_object()) return not_an_object();
  AnswerFields fields(value);
  ApiWrite write;
  write.revision = LARKSPIRE_TRY(fields.integer<std::int64_t>("revision"));
  return write;
}

RecordResult<ApiMember> ApiMember::from_json(const nlohmann::json& value) {
  if (!value.is_object()) return not_an_object();
  AnswerFields fields(value);
  ApiMember member;
  member.user_id = LARKSPIRE_TRY(fields.uuid("user_id"));
  member.email = LARKSPIRE_TRY(fields.text("email"));
  member.name = LARKSPIRE_TRY(fields.text("name"));
  member.role = LARKSPIRE_TRY(fields.text_or("role", ""));
  member.public_key = LARKSPIRE_TRY(fields.base64("public_key"));
  return member;
}

namespace {

RecordResult<Login> read_login(const nlohmann::json& value) {
  if (!value.is_object()) return not_an_object();
  AnswerFields fields(value);
  Login login;
  login.token = LARKSPIRE_TRY(fields.text("token"));
  login.user_id = LARKSPIRE_TRY(fields.uuid("user_id"));
  login.name = LARKSPIRE_TRY(fields.text("name"));
  login.is_admin = LARKSPIRE_TRY(fields.boolean("is_admin"));
  login.encrypted_private_key = LARKSPIRE_TRY(fields.base64("encrypted_private_key"));
  return login;
}

}  // namespace

ClientResult<Login> Login::from_json(const nlohmann::json& value) {
  return bad_response_on_failure(read_login(value));
}

}  // namespace larkspire::client
