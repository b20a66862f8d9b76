#include "answer_fields.hpp"

#include "larkspire/core/base64.hpp"

namespace larkspire::client {

namespace {

core::JsonResult<core::Ok> read_text(core::JsonValueIn& in, std::string& out) {
  return in.text(out);
}

}  // namespace

core::Unexpected<std::string> AnswerFields::missing(std::string_view name) {
  return core::fail("missing member `" + std::string(name) + "`");
}

core::Unexpected<std::string> AnswerFields::invalid(std::string_view name) {
  return core::fail("invalid member `" + std::string(name) + "`");
}

const nlohmann::json* AnswerFields::member(std::string_view name) const {
  return core::find_member(value_, name);
}

RecordResult<std::string> AnswerFields::text(std::string_view name) const {
  return read<std::string>(name, read_text);
}

RecordResult<std::string> AnswerFields::text_or(std::string_view name,
                                                std::string_view fallback) const {
  if (member(name) == nullptr) return std::string(fallback);
  return text(name);
}

RecordResult<std::optional<std::string>> AnswerFields::nullable_text(std::string_view name) const {
  if (member(name) == nullptr) return std::optional<std::string>();
  return read<std::optional<std::string>>(name, [](core::JsonValueIn& in, auto& out) {
    return core::read_optional(in, out, read_text);
  });
}

RecordResult<bool> AnswerFields::boolean(std::string_view name) const {
  return read<bool>(name, [](core::JsonValueIn& in, bool& out) { return in.boolean(out); });
}

RecordResult<core::Uuid> AnswerFields::uuid(std::string_view name) const {
  return read<core::Uuid>(name, core::read_uuid<core::JsonValueIn>);
}

RecordResult<std::vector<std::uint8_t>> AnswerFields::base64(std::string_view name) const {
  return read<std::vector<std::uint8_t>>(name, core::read_base64<core::JsonValueIn>);
}

}  // namespace larkspire::client
