#pragma once
// The text forms the server reads and writes besides Base64 (larkspire/core/base64.hpp): UUIDs,
// decimal integers and form-urlencoded query values.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace larkspire::testing {

// The 36-character hyphenated lower-case form.
bool is_lower_uuid(std::string_view text);
std::string random_uuid();  // version 4
std::string random_hex(std::size_t bytes);

// ASCII letters compared without regard to case, as header names and encoding labels are.
bool equals_ignoring_case(std::string_view a, std::string_view b);

// Decimal without "+", leading zeros or "-0".
std::optional<std::int64_t> parse_decimal_i64(std::string_view text);

// The application/x-www-form-urlencoded byte serializer: ASCII letters, digits, "*-._" stay,
// space becomes "+", every other byte "%XX" with upper-case digits.
std::string form_urlencode(std::string_view text);
// Undoes it; nullopt for a "%" not followed by two hexadecimal digits.
std::optional<std::string> form_urldecode(std::string_view text);

}  // namespace larkspire::testing
