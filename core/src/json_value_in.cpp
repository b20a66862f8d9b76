// Record reading from a dynamic value. Only accessors that cannot throw are used (type tests and
// get_ptr), so no nlohmann exception can leave a reader.

#include "larkspire/core/json_record.hpp"

namespace larkspire::core {

JsonError JsonValueIn::wrong_type(std::string_view expected) const {
  return error(invalid_type_message(found_value(*value_), expected));
}

JsonResult<std::string_view> JsonValueIn::borrow_text(std::string&, std::string_view expected) {
  const auto* text = value_->get_ptr<const nlohmann::json::string_t*>();
  if (text == nullptr) return fail(wrong_type(expected));
  return std::string_view(*text);
}

JsonResult<Ok> JsonValueIn::text(std::string& out, std::string_view expected) {
  const auto* text = value_->get_ptr<const nlohmann::json::string_t*>();
  if (text == nullptr) return fail(wrong_type(expected));
  if (!out.empty()) wipe_string(out);
  out.reserve(text->size());
  out.assign(*text);
  return Ok{};
}

JsonResult<Ok> JsonValueIn::boolean(bool& out) {
  const auto* value = value_->get_ptr<const nlohmann::json::boolean_t*>();
  if (value == nullptr) return fail(wrong_type(kExpectBoolean));
  out = *value;
  return Ok{};
}

JsonResult<std::uint64_t> JsonValueIn::unsigned_integer(UintWidth width) {
  if (!value_->is_number()) return fail(wrong_type(width.name));
  auto value = uint_in_range(json_number_of(*value_), width);
  if (!value) return fail(error(std::move(value).error()));
  return *value;
}

JsonResult<std::int64_t> JsonValueIn::signed_integer(IntWidth width) {
  if (!value_->is_number()) return fail(wrong_type(width.name));
  auto value = int_in_range(json_number_of(*value_), width);
  if (!value) return fail(error(std::move(value).error()));
  return *value;
}

}  // namespace larkspire::core
