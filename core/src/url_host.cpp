/*
 * Parses a URL host and serialises it: a bracketed IPv6 address, an opaque host, or a domain that
 * may turn out to be an IPv4 address. A domain is first percent-decoded and repaired to
 * well-formed UTF-8. It is then mapped to ASCII, directly when it is plain ASCII and otherwise
 * through ICU's UTS #46 processing. After that it is checked for forbidden characters and parsed
 * as IPv4 when its last label looks numeric. Every path returns either the host's serialised text
 * or a UrlError.
 */
#include <unicode/uidna.h>

#include <array>
#include <cstdint>
#include <limits>
#include <optional>

#include "larkspire/core/unicode.hpp"
#include "url_internal.hpp"

namespace larkspire::core {

namespace {

bool is_forbidden_host_char(unsigned char c) {
  using namespace std::string_view_literals;
  static constexpr std::string_view kForbidden = "\0\t\n\r #/:<>?@[\\]^|"sv;
  return kForbidden.find(static_cast<char>(c)) != std::string_view::npos;
}

bool is_forbidden_domain_char(unsigned char c) {
  // Domains also refuse C0 controls, '%' and DEL. Opaque hosts percent-encode those controls and
  // DEL, and keep '%'.
  return is_forbidden_host_char(c) || c <= 0x1F || c == '%' || c == 0x7F;
}

bool is_ascii_digit(char c) {
  return c >= '0' && c <= '9';
}

bool is_hex_digit(char c) {
  return hex_digit_value(c) >= 0;
}

unsigned digit_value(char c) {
  return static_cast<unsigned>(hex_digit_value(c));
}

// --- IPv4 ---

// Numbers above this are all "too large" alike; saturating keeps long digit runs from overflowing.
constexpr std::uint64_t kIpv4Saturated = std::uint64_t{1} << 40;

// A decimal, octal ("0" prefix) or hexadecimal ("0x" prefix) part; no value when it is not one.
std::optional<std::uint64_t> parse_ipv4_number(std::string_view part) {
  if (part.empty()) return std::nullopt;
  unsigned radix = 10;
  // "0x1F" is read as hexadecimal, "017" as octal (15), and a lone "0" as decimal. "0x" alone
  // leaves no digits and gives 0.
  if (part.size() >= 2 && part[0] == '0' && (part[1] == 'x' || part[1] == 'X')) {
    radix = 16;
    part.remove_prefix(2);
  } else if (part.size() >= 2 && part[0] == '0') {
    radix = 8;
    part.remove_prefix(1);
  }
  std::uint64_t value = 0;
  for (char c : part) {
    const bool valid =
        radix == 16 ? is_hex_digit(c) : (c >= '0' && c < static_cast<char>('0' + radix));
    if (!valid) return std::nullopt;
    value = value * radix + digit_value(c);
    // A saturated value is above both 255 and 2^32, so the later range checks refuse it just as
    // they would refuse the full value.
    if (value > kIpv4Saturated) value = kIpv4Saturated;
  }
  return value;
}

std::vector<std::string_view> split_dots(std::string_view text) {
  std::vector<std::string_view> parts;
  while (true) {
    const std::size_t dot = text.find('.');
    // There is always at least one part: "a.b." gives a, b and an empty last part.
    parts.push_back(text.substr(0, dot));
    if (dot == std::string_view::npos) return parts;
    text.remove_prefix(dot + 1);
  }
}

bool ends_in_number(std::string_view domain) {
  std::vector<std::string_view> parts = split_dots(domain);
  // A single trailing dot is ignored, so "1.2.3.4." still ends in a number. An empty domain does
  // not.
  if (parts.back().empty()) {
    if (parts.size() == 1) return false;
    parts.pop_back();
  }
  const std::string_view last = parts.back();
  bool all_digits = !last.empty();
  for (char c : last) all_digits = all_digits && is_ascii_digit(c);
  // The last label counts as numeric when it is all digits or when it parses in any radix, such as
  // "0x1f".
  return all_digits || parse_ipv4_number(last).has_value();
}

Result<std::string, UrlError> parse_ipv4(std::string_view domain) {
  std::vector<std::string_view> parts = split_dots(domain);
  if (parts.back().empty() && parts.size() > 1) parts.pop_back();
  if (parts.size() > 4) return fail(UrlError::InvalidIpv4Address);
  std::array<std::uint64_t, 4> numbers{};
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const auto number = parse_ipv4_number(parts[i]);
    if (!number) return fail(UrlError::InvalidIpv4Address);
    numbers[i] = *number;
  }
  const std::size_t count = parts.size();
  for (std::size_t i = 0; i + 1 < count; ++i) {
    if (numbers[i] > 255) return fail(UrlError::InvalidIpv4Address);
  }
  // The last number fills whatever bytes the others leave, so with three parts it must be below
  // 2^16. "192.168.1" gives 192<<24 + 168<<16 + 1, which is serialised as 192.168.0.1.
  if (numbers[count - 1] >= (std::uint64_t{1} << (8 * (5 - count)))) {
    return fail(UrlError::InvalidIpv4Address);
  }
  std::uint64_t address = numbers[count - 1];
  for (std::size_t i = 0; i + 1 < count; ++i) address += numbers[i] << (8 * (3 - i));
  std::string out;
  for (int shift = 24; shift >= 0; shift -= 8) {
    out += std::to_string((address >> shift) & 0xFF);
    if (shift != 0) out.push_back('.');
  }
  return out;
}

// --- IPv6 ---

using Ipv6Address = std::array<std::uint16_t, 8>;

std::optional<Ipv6Address> parse_ipv6(std::string_view input) {
  Ipv6Address address{};
  std::size_t piece = 0;
  std::optional<std::size_t> compress;
  std::size_t p = 0;
  // at returns '\0' past the end, so lookahead never reads out of range.
  const auto at = [&](std::size_t i) { return i < input.size() ? input[i] : '\0'; };
  const auto at_end = [&](std::size_t i) { return i >= input.size(); };

  if (at(p) == ':') {
    if (at(p + 1) != ':') return std::nullopt;
    p += 2;
    // compress records the piece index where the run of zeros will be inserted.
    compress = ++piece;
  }
  while (!at_end(p)) {
    if (piece == 8) return std::nullopt;
    if (at(p) == ':') {
      if (compress) return std::nullopt;
      ++p;
      compress = ++piece;
      continue;
    }
    unsigned value = 0;
    std::size_t length = 0;
    // Up to four hex digits make one 16-bit piece.
    while (length < 4 && !at_end(p) && is_hex_digit(at(p))) {
      value = value * 16 + digit_value(at(p));
      ++p;
      ++length;
    }
    if (at(p) == '.' && !at_end(p)) {
      // An embedded IPv4 address fills the last two pieces.
      if (length == 0) return std::nullopt;
      // The digits are re-read as the first decimal number of the IPv4 part. piece must be at most
      // 6 so that two pieces remain for it.
      p -= length;
      if (piece > 6) return std::nullopt;
      int numbers_seen = 0;
      while (!at_end(p)) {
        std::optional<unsigned> ipv4_piece;
        if (numbers_seen > 0) {
          if (at(p) == '.' && numbers_seen < 4) {
            ++p;
          } else {
            return std::nullopt;
          }
        }
        if (at_end(p) || !is_ascii_digit(at(p))) return std::nullopt;
        while (!at_end(p) && is_ascii_digit(at(p))) {
          const unsigned number = digit_value(at(p));
          if (!ipv4_piece) {
            ipv4_piece = number;
          } else if (*ipv4_piece == 0) {
            return std::nullopt;
          } else {
            *ipv4_piece = *ipv4_piece * 10 + number;
          }
          if (*ipv4_piece > 255) return std::nullopt;
          ++p;
        }
        // Each pair of numbers fills one piece, so 192.168 becomes 0xC0A8.
        address[piece] = static_cast<std::uint16_t>(address[piece] * 0x100 + *ipv4_piece);
        ++numbers_seen;
        if (numbers_seen == 2 || numbers_seen == 4) ++piece;
      }
      if (numbers_seen != 4) return std::nullopt;
      break;
    }
    if (at(p) == ':' && !at_end(p)) {
      ++p;
      if (at_end(p)) return std::nullopt;
    } else if (!at_end(p)) {
      return std::nullopt;
    }
    address[piece++] = static_cast<std::uint16_t>(value);
  }
  if (compress) {
    // Pieces written after the compression point are moved to the end. For "1::2", 1 lands in
    // piece 0, compress is 2 and 2 lands in piece 2. The single swap then moves 2 to piece 7.
    std::size_t swaps = piece - *compress;
    piece = 7;
    while (piece != 0 && swaps > 0) {
      std::swap(address[piece], address[*compress + swaps - 1]);
      --piece;
      --swaps;
    }
  } else if (piece != 8) {
    return std::nullopt;
  }
  return address;
}

std::string serialize_ipv6(const Ipv6Address& address) {
  // The first longest run of two or more zero pieces is written as "::".
  std::optional<std::size_t> compress;
  // best starts at 1, so only runs of two or more zero pieces are compressed. The strict > keeps
  // the first of several equal runs.
  std::size_t best = 1;
  for (std::size_t i = 0; i < 8;) {
    std::size_t run = 0;
    while (i + run < 8 && address[i + run] == 0) ++run;
    if (run > best) {
      best = run;
      compress = i;
    }
    i += run == 0 ? 1 : run;
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out = "[";
  for (std::size_t i = 0; i < 8; ++i) {
    if (compress && i == *compress) {
      // At index 0 the run needs both colons; anywhere else the previous piece has already written
      // one. Skipping best - 1, plus the loop's own increment, lands just past the run.
      out += i == 0 ? "::" : ":";
      i += best - 1;
      continue;
    }
    bool leading = true;
    for (int shift = 12; shift >= 0; shift -= 4) {
      const unsigned nibble = (address[i] >> shift) & 0xF;
      // Leading zero nibbles are dropped, but the last nibble is always written, so a zero piece
      // prints as "0".
      if (leading && nibble == 0 && shift != 0) continue;
      leading = false;
      out.push_back(kHex[nibble]);
    }
    if (i != 7) out.push_back(':');
  }
  out.push_back(']');
  return out;
}

// --- domains ---

const UIDNA* uts46() {
  // The object is opened once in a thread-safe static initialiser. A failure is cached as null and
  // reported on every call.
  static const UIDNA* const idna = [] {
    UErrorCode status = U_ZERO_ERROR;
    const UIDNA* opened = uidna_openUTS46(
        UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ | UIDNA_NONTRANSITIONAL_TO_ASCII, &status);
    return U_SUCCESS(status) ? opened : nullptr;
  }();
  return idna;
}

// UTS #46 ToASCII with CheckHyphens and VerifyDnsLength off, so their errors do not count.
constexpr std::uint32_t kIgnoredIdnaErrors =
    UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG | UIDNA_ERROR_DOMAIN_NAME_TOO_LONG |
    UIDNA_ERROR_LEADING_HYPHEN | UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;

Result<std::string, UrlError> domain_to_ascii(std::string_view domain) {
  bool ascii = true;
  for (char c : domain) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
  bool has_ace_label = false;
  if (ascii) {
    for (std::string_view label : split_dots(domain)) {
      // Any label that starts with "xn--", in either case, sends the domain through UTS #46 so
      // that its Punycode gets validated.
      has_ace_label = has_ace_label || to_lower_ascii(label.substr(0, 4)) == "xn--";
    }
  }
  std::string result;
  if (ascii && !has_ace_label) {
    result = to_lower_ascii(domain);
  } else {
    const UIDNA* idna = uts46();
    // The size limit keeps the four-times buffer size within the int32_t lengths that ICU takes.
    if (idna == nullptr || domain.size() > static_cast<std::size_t>(INT32_MAX / 4)) {
      return fail(UrlError::InvalidInternationalDomainName);
    }
    const auto length = static_cast<int32_t>(domain.size());
    // This size is a first guess. If ICU reports overflow, it also returns the size it needs, and
    // the second attempt uses that size.
    result.resize(domain.size() * 4 + 16);
    for (int attempt = 0; attempt < 2; ++attempt) {
      UErrorCode status = U_ZERO_ERROR;
      UIDNAInfo info = UIDNA_INFO_INITIALIZER;
      const int32_t written =
          uidna_nameToASCII_UTF8(idna, domain.data(), length, result.data(),
                                 static_cast<int32_t>(result.size()), &info, &status);
      if (status == U_BUFFER_OVERFLOW_ERROR && attempt == 0) {
        result.resize(static_cast<std::size_t>(written));
        continue;
      }
      // Any error outside the ignored set refuses the domain.
      if (U_FAILURE(status) || (info.errors & ~kIgnoredIdnaErrors) != 0)
        return fail(UrlError::InvalidInternationalDomainName);
      result.resize(static_cast<std::size_t>(written));
      break;
    }
  }
  // An empty result, from an empty input or from one that maps to nothing, is refused.
  if (result.empty()) return fail(UrlError::InvalidInternationalDomainName);
  return result;
}

}  // namespace

Result<std::string, UrlError> parse_url_host(std::string_view input, bool opaque) {
  if (!input.empty() && input.front() == '[') {
    if (input.back() != ']') return fail(UrlError::InvalidIpv6Address);
    const auto address = parse_ipv6(input.substr(1, input.size() - 2));
    if (!address) return fail(UrlError::InvalidIpv6Address);
    return serialize_ipv6(*address);
  }
  if (opaque) {
    std::string out;
    out.reserve(input.size());
    for (char c : input) {
      const auto byte = static_cast<unsigned char>(c);
      // Opaque hosts keep printable ASCII, '%' included, and percent-encode controls and non-ASCII
      // bytes. For example, byte 0xE9 becomes "%E9".
      if (is_forbidden_host_char(byte)) return fail(UrlError::InvalidDomainCharacter);
      if (byte <= 0x1F || byte > 0x7E) {
        append_percent_encoded(out, byte);
      } else {
        out.push_back(c);
      }
    }
    return out;
  }
  // percent_decode can produce ill-formed bytes, and these become U+FFFD before the IDNA mapping.
  const std::string domain = to_well_formed_utf8(percent_decode(input));
  std::string ascii = LARKSPIRE_TRY(domain_to_ascii(domain));
  for (char c : ascii) {
    // The check runs on the mapped text, so it also catches characters that were written as
    // escapes.
    if (is_forbidden_domain_char(static_cast<unsigned char>(c))) {
      return fail(UrlError::InvalidDomainCharacter);
    }
  }
  // A numeric last label makes the whole host an IPv4 address, which must then parse or the host
  // fails. "example.1" is refused this way, while "1.2.3.x" is not numeric and stays a domain.
  if (ends_in_number(ascii)) return parse_ipv4(ascii);
  return ascii;
}

}  // namespace larkspire::core
