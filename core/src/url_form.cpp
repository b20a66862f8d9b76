/*
 * Provides percent-decoding and application/x-www-form-urlencoded parsing into SecretString
 * values, plus hex helpers shared with host parsing. Form names and values treat '+' as a space
 * and are then repaired to well-formed UTF-8. percent_decode keeps '+' as it is and does no
 * repair.
 */
#include "larkspire/core/unicode.hpp"
#include "larkspire/core/url.hpp"
#include "url_internal.hpp"

namespace larkspire::core {

namespace {

// Decodes escapes (and, for form data, "+" as a space) into `out`, which has room for the text.
void append_decoded(SecretString& out, std::string_view text, bool plus_is_space) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // A '%' that is not followed by two hex digits is kept literally, so "%zz" and a trailing "%4"
    // pass through unchanged.
    if (c == '%' && i + 2 < text.size() && hex_digit_value(text[i + 1]) >= 0 &&
        hex_digit_value(text[i + 2]) >= 0) {
      out.push_back(
          static_cast<char>(hex_digit_value(text[i + 1]) * 16 + hex_digit_value(text[i + 2])));
      i += 2;
    } else if (c == '+' && plus_is_space) {
      out.push_back(' ');
    } else {
      out.push_back(c);
    }
  }
}

SecretString decode_form_text(std::string_view text) {
  SecretString bytes;
  bytes.reserve(text.size());
  append_decoded(bytes, text, true);
  // Decoded escapes can form ill-formed UTF-8, for example a lone %FF, which becomes U+FFFD here.
  return to_well_formed_secret(std::move(bytes));
}

}  // namespace

int hex_digit_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

void append_percent_encoded(std::string& out, unsigned char byte) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  out.push_back('%');
  // Hex digits are upper-case, so byte 0x0A becomes "%0A".
  out.push_back(kHex[byte >> 4]);
  out.push_back(kHex[byte & 0x0F]);
}

SecretString to_well_formed_secret(SecretString bytes) {
  // Already well-formed input is moved back out unchanged, which avoids a second copy.
  if (is_well_formed_utf8(bytes)) return bytes;
  SecretString repaired;
  repaired.reserve(bytes.size() * 3);  // each replaced byte grows to three
  append_well_formed_utf8(repaired, bytes);
  return repaired;
}

SecretString percent_decode(std::string_view text) {
  SecretString out;
  out.reserve(text.size());
  append_decoded(out, text, false);
  return out;
}

std::vector<FormPair> parse_form_urlencoded(std::string_view query) {
  std::vector<FormPair> pairs;
  while (!query.empty()) {
    const std::size_t amp = query.find('&');
    const std::string_view piece = query.substr(0, amp);
    query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
    // Empty pieces from "&&" or from a leading or trailing '&' are skipped. A piece without '=' is
    // a name with an empty value, so "a=1&&b" gives (a, 1) and (b, "").
    if (piece.empty()) continue;
    const std::size_t eq = piece.find('=');
    const std::string_view name = piece.substr(0, eq);
    const std::string_view value =
        eq == std::string_view::npos ? std::string_view() : piece.substr(eq + 1);
    pairs.push_back({decode_form_text(name), decode_form_text(value)});
  }
  return pairs;
}

}  // namespace larkspire::core
