/*
 * Builds the texts used in deserialization errors: a description of a found value (kind plus its
 * literal), and messages that pair it with what was expected, name a missing or duplicate field,
 * or list the allowed variants. found_value routes a nlohmann::json to the found_* helpers by
 * type, turning numbers into a JsonNumber through json_number_of. uint_in_range and int_in_range
 * check a JsonNumber against a width and return either the value or one of these messages.
 * format_float writes a double with the shortest round-trip digits in fixed notation.
 */
#include "larkspire/core/json_messages.hpp"

#include <charconv>
#include <cmath>
#include <nlohmann/json.hpp>

#include "larkspire/core/json_writer.hpp"

namespace larkspire::core {

namespace {

// Produces "lead `value`"; the extra 3 reserved bytes are the space and the two backticks, e.g.
// quoted("missing field", "id") gives "missing field `id`".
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
  // Reached only when kind holds none of the three enumerators; the description is then empty.
  return {};
}

std::string found_string(std::string_view text) {
  std::string quoted;
  quoted.reserve(json_string_size(text));
  write_json_string(quoted, text);
  // The writer leaves DEL and U+0080..U+009F (C2 80..C2 9F in UTF-8) as they are; here they are
  // control characters like the others, in the same \u00xx form.
  static constexpr char kHex[] = "0123456789abcdef";
  std::string found = "string ";
  found.reserve(found.size() + quoted.size());
  for (std::size_t at = 0; at < quoted.size(); ++at) {
    const auto byte = static_cast<unsigned char>(quoted[at]);
    // At the last byte `next` is 0, so a final lone 0xC2 fails the range test below and is copied
    // unchanged.
    const auto next = at + 1 < quoted.size() ? static_cast<unsigned char>(quoted[at + 1]) : 0;
    unsigned control = 0;
    if (byte == 0x7F) {
      control = byte;
    } else if (byte == 0xC2 && next >= 0x80 && next <= 0x9F) {
      control = next;
      ++at;
    }
    // Zero can mean "no control here" because every code caught above is at least 0x7F.
    if (control != 0) {
      found.append("\\u00").append({kHex[control >> 4], kHex[control & 0xF]});
    } else {
      found.push_back(quoted[at]);
    }
  }
  return found;
}

// Every type other than Array and Object, scalars included, is described as "null".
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
      // get_ptr cannot be null here, since the switch has matched the stored type.
      return found_boolean(*value.get_ptr<const bool*>());
    case Type::number_unsigned:
    case Type::number_integer:
    case Type::number_float:
      // All three number types go through json_number_of, so a nonnegative signed integer is
      // described the same way as an unsigned one.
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
    // A discarded value is described as null, like a real null.
    case Type::discarded:
      break;
  }
  return std::string(found_kind(JsonType::Null));
}

std::string format_float(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  // The shortest digits that read back as the same double, then written out in fixed notation:
  // "1.8446744073709552e+19" becomes "18446744073709552000.0".
  char shortest[32];
  // With no precision given, to_chars writes the fewest digits that read back to the same double.
  const auto written =
      std::to_chars(shortest, shortest + sizeof shortest, value, std::chars_format::scientific);
  const std::string_view form(shortest, static_cast<std::size_t>(written.ptr - shortest));
  const std::size_t e = form.find('e');
  std::string_view mantissa = form.substr(0, e);
  int exponent = 0;
  // from_chars rejects a leading '+', so it is skipped; a '-' is parsed as part of the exponent.
  std::from_chars(form.data() + e + 1 + (form[e + 1] == '+'), written.ptr, exponent);

  std::string text;
  if (mantissa.front() == '-') {
    text += '-';
    mantissa.remove_prefix(1);
  }
  // The mantissa without its point, e.g. "1.25" becomes "125"; the exponent then says where the
  // point belongs.
  std::string digits;
  for (char c : mantissa) {
    if (c != '.') digits += c;
  }
  // The decimal point stands after `point` of the digits (before them when it is negative).
  const long point = 1L + exponent;
  // 1.5e-3: digits "15", point -2, giving "0." then two zeros then "15", i.e. "0.0015".
  if (point <= 0) {
    text += "0.";
    text.append(static_cast<std::size_t>(-point), '0');
    text += digits;
  } else if (static_cast<std::size_t>(point) >= digits.size()) {
    text += digits;
    text.append(static_cast<std::size_t>(point) - digits.size(), '0');
    text += ".0";
  } else {
    text.append(digits, 0, static_cast<std::size_t>(point));
    text += '.';
    text.append(digits, static_cast<std::size_t>(point));
  }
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

// A negative integer is the right type but out of range, so it is an invalid value; a float is an
// invalid type. E.g. 300 with a max of 255 gives "invalid value: integer `300`, expected " plus
// the width's name.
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
      // A Negative value is below zero, so only the minimum can reject it.
      if (number.negative_value >= width.min) return number.negative_value;
      return fail(invalid_value_message(found_number(number), width.name));
    case JsonNumber::Kind::Float:
      break;
  }
  return fail(invalid_type_message(found_number(number), width.name));
}

// Nonnegative signed integers are folded into Unsigned, so range checks see one form per value.
JsonNumber json_number_of(const nlohmann::json& value) {
  if (const auto* unsigned_value = value.get_ptr<const nlohmann::json::number_unsigned_t*>()) {
    return {JsonNumber::Kind::Unsigned, *unsigned_value, 0, 0};
  }
  if (const auto* integer = value.get_ptr<const nlohmann::json::number_integer_t*>()) {
    if (*integer >= 0)
      return {JsonNumber::Kind::Unsigned, static_cast<std::uint64_t>(*integer), 0, 0};
    return {JsonNumber::Kind::Negative, 0, *integer, 0};
  }
  // A value that is not a number yields a Float of 0.0.
  const auto* real = value.get_ptr<const nlohmann::json::number_float_t*>();
  return {JsonNumber::Kind::Float, 0, 0, real != nullptr ? *real : 0.0};
}

}  // namespace larkspire::core
