#pragma once
// Strict Base32 (RFC 4648, section 6) without padding.

#include <optional>
#include <string_view>

#include "larkspire/core/secret.hpp"

namespace larkspire::core {

// Decodes symbols of the alphabet "A" to "Z", "2" to "7" only: no lower case, no padding, no white
// space. A length of 1, 3 or 6 symbols modulo 8, or unused low bits in the last symbol that are not
// zero, make the text invalid (no value). The empty text gives zero bytes. The bytes are kept in
// secret storage because decoded secrets are key material.
std::optional<SecretBytes> decode_base32(std::string_view text);

}  // namespace larkspire::core
