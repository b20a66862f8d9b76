/*
 * Turns a typed TOTP secret into a configuration. normalize_secret drops white space, hyphens and
 * '=' padding and upper-cases ASCII letters, so " jbsw y3dp-" becomes "JBSWY3DP". totp_from_secret
 * then base32-decodes the result. Any other characters, ill-formed bytes included, are kept so
 * that the decoder rejects them.
 */
#include "larkspire/core/base32.hpp"
#include "larkspire/core/totp.hpp"
#include "larkspire/core/unicode.hpp"

namespace larkspire::core {

SecretString normalize_secret(std::string_view typed) {
  SecretString out;
  out.reserve(typed.size());  // never grows past the input, so no copy is left behind
  for (std::size_t pos = 0; pos < typed.size();) {
    const Utf8Char c = utf8_char_at(typed, pos);
    const std::string_view bytes = typed.substr(pos, c.length);
    pos += c.length;
    if (c.well_formed &&
        (is_unicode_white_space(c.code_point) || c.code_point == U'-' || c.code_point == U'=')) {
      continue;
    }
    if (c.well_formed && c.code_point >= U'a' && c.code_point <= U'z') {
      out.push_back(static_cast<char>(c.code_point - U'a' + U'A'));
    } else {
      out.append(bytes);
    }
  }
  return out;
}

CoreResult<TotpConfig> totp_from_secret(std::string_view typed) {
  const SecretString symbols = normalize_secret(typed);
  std::optional<SecretBytes> secret = decode_base32(symbols);
  if (!secret) return fail(CoreError::totp("secret is not valid base32"));
  // A secret that decodes to no bytes is refused. Every other field of TotpConfig keeps its
  // default.
  if (secret->empty()) return fail(CoreError::totp("secret is empty"));
  TotpConfig config;
  config.secret = std::move(*secret);
  return config;
}

}  // namespace larkspire::core
