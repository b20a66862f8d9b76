#include "larkspire/core/json_messages.hpp"

#include <charconv>
#include <cmath>
#include <nlohmann/json.hpp>

#include "larkspire/core/json_writer.hpp"

namespace larkspire::core {

namespace {

std::string quoted(std::string_view lead, std::string_view value) {
  std::string text;
  text.reserve(lead.size() + value.size() + 3);
  text.append(lead).append(" `").append(value).append("`");
  return text;
}

}  // namespace

std::string found_boolean(bool value) {
  return quoted("boolean", value ? "true" : "false");
}

std::string found_number(const JsonNumber& number) {
  switch (number.kind) {
    case JsonNumber::Kind::Unsigned:
      return quoted("integer", std::to_string(number.unsigned_value));
    case JsonNumber::Kind::Negative:
      return quoted("integer", std::to_string(number.negative_value));
    case JsonNumber::Kind::Float:
      return quoted("floating point", format_float(number.float_value));
  }
  return {};
}

std::string found_string(std::string_view text) {
  std::string found = "string ";
  found.reserve(found.size() + json_string_size(text));
  write_json_string(found, text);
  return found;
}

std::string_view found_kind(JsonType type) {
  switch (type) {
    case JsonType::Array:
      return "sequence";
    case JsonType::Object:
      return "map";
    default:
      return "null";
  }
}

std::string found_value(const nlohmann::json& value) {
  using Type = nlohmann::json::value_t;
  switch (value.type()) {
    case Type::boolean:
      return found_boolean(*value.get_ptr<const bool*>());
    case Type::number_unsigned:
    case Type::number_integer:
    case Type::number_float:
      return found_number(json_number_of(value));
    case Type::string:
      return found_string(*value.get_ptr<const std::string*>());
    case Type::array:
      return std::string(found_kind(JsonType::Array));
    case Type::object:
      return std::string(found_kind(JsonType::Object));
    case Type::binary:
      return "byte array";
    case Type::null:
    case Type::discarded:
      break;
  }
  return std::string(found_kind(JsonType::Null));
}

std::string format_float(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  // The longest shortest form is that of the smallest subnormal: "0." and 323 more digits.
  char digits[400];
  const auto written =
      std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed);
  std::string text(digits, written.ptr);
  if (text.find('.') == std::string::npos) text += ".0";
  return text;
}

std::string missing_field_message(std::string_view field) {
  return quoted("missing field", field);
}

std::string duplicate_field_message(std::string_view field) {
  return quoted("duplicate field", field);
}

std::string invalid_type_message(std::string_view found, std::string_view expected) {
  std::string text = "invalid type: ";
  text.append(found).append(", expected ").append(expected);
  return text;
}

std::string invalid_value_message(std::string_view found, std::string_view expected) {
  std::string text = "invalid value: ";
  text.append(found).append(", expected ").append(expected);
  return text;
}

std::string unknown_variant_message(std::string_view given,
                                    std::span<const std::string_view> variants) {
  std::string text = quoted("unknown variant", given);
  text += ", expected one of ";
  for (std::size_t k = 0; k < variants.size(); ++k) {
    if (k > 0) text += ", ";
    text.append("`").append(variants[k]).append("`");
  }
  return text;
}

Result<std::uint64_t, std::string> uint_in_range(const JsonNumber& number, UintWidth width) {
  switch (number.kind) {
    case JsonNumber::Kind::Unsigned:
      if (number.unsigned_value <= width.max) return number.unsigned_value;
      return fail(invalid_value_message(found_number(number), width.name));
    case JsonNumber::Kind::Negative:
      return fail(invalid_value_message(found_number(number), width.name));
    case JsonNumber::Kind::Float:
      break;
  }
  return fail(invalid_type_message(found_number(number), width.name));
}

Result<std::int64_t, std::string> int_in_range(const JsonNumber& number, IntWidth width) {
  switch (number.kind) {
    case JsonNumber::Kind::Unsigned:
      if (number.unsigned_value <= static_cast<std::uint64_t>(width.max)) {
        return static_cast<std::int64_t>(number.unsigned_value);
      }
      return fail(invalid_value_message(found_number(number), width.name));
    case JsonNumber::Kind::Negative:
      if (number.negative_value >= width.min) return number.negative_value;
      return fail(invalid_value_message(found_number(number), width.name));
    case JsonNumber::Kind::Float:
      break;
  }
  return fail(invalid_type_message(found_number(number), width.name));
}

JsonNumber json_number_of(const nlohmann::json& value) {
  if (const auto* unsigned_value = value.get_ptr<const nlohmann::json::number_unsigned_t*>()) {
    return {JsonNumber::Kind::Unsigned, *unsigned_value, 0, 0};
  }
  if (const auto* integer = value.get_ptr<const nlohmann::json::number_integer_t*>()) {
    if (*integer >= 0)
      return {JsonNumber::Kind::Unsigned, static_cast<std::uint64_t>(*integer), 0, 0};
    return {JsonNumber::Kind::Negative, 0, *integer, 0};
  }
  const auto* real = value.get_ptr<const nlohmann::json::number_float_t*>();
  return {JsonNumber::Kind::Float, 0, 0, real != nullptr ? *real : 0.0};
}

}  // namespace larkspire::core
