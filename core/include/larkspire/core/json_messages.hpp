#pragma once
// The texts of record-reading errors: what was expected, what was found, and the messages that
// put them together. Shared by every record reader, from text and from dynamic values alike.

#include <cstdint>
#include <limits>
#include <nlohmann/json_fwd.hpp>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

#include "larkspire/core/json_reader.hpp"

namespace larkspire::core {

// Expectations.
inline constexpr std::string_view kExpectString = "a string";
inline constexpr std::string_view kExpectBoolean = "a boolean";
inline constexpr std::string_view kExpectSequence = "a sequence";

// An unsigned integer member's width, named as in "expected u16".
struct UintWidth {
  std::uint64_t max;
  std::string_view name;
};
inline constexpr UintWidth kU16{std::numeric_limits<std::uint16_t>::max(), "u16"};
inline constexpr UintWidth kU32{std::numeric_limits<std::uint32_t>::max(), "u32"};
inline constexpr UintWidth kU64{std::numeric_limits<std::uint64_t>::max(), "u64"};

template <typename T>
constexpr UintWidth uint_width() {
  static_assert(std::is_same_v<T, std::uint16_t> || std::is_same_v<T, std::uint32_t> ||
                std::is_same_v<T, std::uint64_t>);
  if constexpr (std::is_same_v<T, std::uint16_t>)
    return kU16;
  else if constexpr (std::is_same_v<T, std::uint32_t>)
    return kU32;
  else
    return kU64;
}

// A signed integer member's range, named as in "expected i32".
struct IntWidth {
  std::int64_t min;
  std::int64_t max;
  std::string_view name;
};
inline constexpr IntWidth kI32{std::numeric_limits<std::int32_t>::min(),
                               std::numeric_limits<std::int32_t>::max(), "i32"};
inline constexpr IntWidth kI64{std::numeric_limits<std::int64_t>::min(),
                               std::numeric_limits<std::int64_t>::max(), "i64"};

template <typename T>
constexpr IntWidth int_width() {
  static_assert(std::is_same_v<T, std::int32_t> || std::is_same_v<T, std::int64_t>);
  if constexpr (std::is_same_v<T, std::int32_t>)
    return kI32;
  else
    return kI64;
}

// Found values: "boolean `true`", "integer `70000`", "floating point `3389.0`",
// "string \"6\"", "null", "sequence", "map".
std::string found_boolean(bool value);
std::string found_number(const JsonNumber& number);
// The text between double quotes, escaped as the JSON writer escapes it (write_json_string), and
// DEL and U+0080..U+009F as \u007f and \u0080..\u009f as well.
std::string found_string(std::string_view text);
// For null, arrays and objects, whose description needs nothing of the value.
std::string_view found_kind(JsonType type);
std::string found_value(const nlohmann::json& value);

// A floating-point value as found texts show it: the shortest digits that read back as the same
// double, written in fixed notation with ".0" added when there is no fraction ("3389.0",
// "0.0000001", "18446744073709552000.0"); not-a-number and infinities as "NaN", "inf" and "-inf".
std::string format_float(double value);

// Messages.
std::string missing_field_message(std::string_view field);
std::string duplicate_field_message(std::string_view field);
std::string invalid_type_message(std::string_view found, std::string_view expected);
std::string invalid_value_message(std::string_view found, std::string_view expected);
// "unknown variant `card`, expected one of `login`, `rdp`, `api_key`, `note`"
std::string unknown_variant_message(std::string_view given,
                                    std::span<const std::string_view> variants);

// The number as an unsigned integer of the given width, or the message: "invalid value" for a
// negative or too large integer, "invalid type" for a floating-point number.
Result<std::uint64_t, std::string> uint_in_range(const JsonNumber& number, UintWidth width);

// The number as a signed integer within the range, or the message, as uint_in_range.
Result<std::int64_t, std::string> int_in_range(const JsonNumber& number, IntWidth width);

// A number held by a dynamic value (is_number() must hold), as the text reader would have read it.
JsonNumber json_number_of(const nlohmann::json& value);

}  // namespace larkspire::core
