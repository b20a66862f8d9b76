#include "answer_fields.hpp"

#include "larkspire/core/base64.hpp"

namespace larkspire::client {

core::Unexpected<std::string> AnswerFields::missing(std::string_view name) {
  return core::fail("missing member `" + std::string(name) + "`");
}

core::Unexpected<std::string> AnswerFields::invalid(std::string_view name) {
  return core::fail("invalid member `" + std::string(name) + "`");
}

const nlohmann::json* AnswerFields::member(std::string_view name) const {
  auto it = value_.find(name);
  return it == value_.end() ? nullptr : &*it;
}

RecordResult<std::string> AnswerFields::text(std::string_view name) const {
  const nlohmann::json* value = member(name);
  if (value == nullptr) return missing(name);
  if (!value->is_string()) return invalid(name);
  return value->get<std::string>();
}

RecordResult<std::string> AnswerFields::text_or(std::string_view name,
                                                std::string_view fallback) const {
  if (member(name) == nullptr) return std::string(fallback);
  return text(name);
}

RecordResult<std::optional<std::string>> AnswerFields::nullable_text(std::string_view name) const {
  const nlohmann::json* value = member(name);
  if (value == nullptr || value->is_null()) return std::optional<std::string>();
  if (!value->is_string()) return invalid(name);
  return std::optional<std::string>(value->get<std::string>());
}

RecordResult<bool> AnswerFields::boolean(std::string_view name) const {
  const nlohmann::json* value = member(name);
  if (value == nullptr) return missing(name);
  if (!value->is_boolean()) return invalid(name);
  return value->get<bool>();
}

RecordResult<core::Uuid> AnswerFields::uuid(std::string_view name) const {
  const nlohmann::json* value = member(name);
  if (value == nullptr) return missing(name);
  if (!value->is_string()) return invalid(name);
  auto id = core::parse_uuid(value->get_ref<const std::string&>());
  if (!id) return invalid(name);
  return *id;
}

RecordResult<std::vector<std::uint8_t>> AnswerFields::base64(std::string_view name) const {
  const nlohmann::json* value = member(name);
  if (value == nullptr) return missing(name);
  if (!value->is_string()) return invalid(name);
  auto bytes = core::b64_decode(value->get_ref<const std::string&>());
  if (!bytes) return invalid(name);
  return std::move(*bytes);
}

}  // namespace larkspire::client
