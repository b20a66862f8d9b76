#pragma once
// Pieces of the URL parser shared by its source files.

#include <string>
#include <string_view>

#include "larkspire/core/result.hpp"
#include "larkspire/core/secret.hpp"
#include "larkspire/core/url.hpp"

namespace larkspire::core {

// The serialised host. `opaque` is true for schemes that are not special (an opaque host is
// checked and percent-encoded, but neither decoded nor mapped to ASCII). The input is well-formed
// UTF-8.
Result<std::string, UrlError> parse_url_host(std::string_view input, bool opaque);

// The value of a hexadecimal digit, or -1 for any other character.
int hex_digit_value(char c);

// The bytes as they are when they are well-formed UTF-8, else with U+FFFD for each ill-formed
// sequence; both stay in secret storage.
SecretString to_well_formed_secret(SecretString bytes);

// Appends "%" and the byte in two upper-case hexadecimal digits.
void append_percent_encoded(std::string& out, unsigned char byte);

}  // namespace larkspire::core
