#include "larkspire/core/uuid.hpp"

#include <span>

#include "larkspire/core/random.hpp"

namespace larkspire::core {
namespace {

constexpr char kHexDigits[] = "0123456789abcdef";
// Offsets of the hyphens in the 36-character form.
constexpr std::size_t kHyphens[] = {8, 13, 18, 23};
constexpr std::size_t kHyphenatedLength = 36;

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool is_hyphen_offset(std::size_t i) {
  for (std::size_t offset : kHyphens) {
    if (i == offset) return true;
  }
  return false;
}

std::string describe_char(char c) {
  auto byte = static_cast<unsigned char>(c);
  if (byte >= 0x20 && byte < 0x7f) return std::string("`") + c + "`";
  static constexpr char kHex[] = "0123456789ABCDEF";
  return std::string("byte 0x") + kHex[byte >> 4] + kHex[byte & 0x0f];
}

// Hexadecimal digits, with hyphens exactly at kHyphens when `hyphenated`. `offset` is where
// `digits` starts in the whole text, for the message.
Result<Uuid, std::string> parse_digits(std::string_view digits, bool hyphenated,
                                       std::size_t offset) {
  std::array<std::uint8_t, Uuid::kSize> bytes{};
  std::size_t digit = 0;
  // Written only for a failure: ids are parsed on every row read.
  const auto at = [&](std::size_t i) { return " at " + std::to_string(offset + i + 1); };
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (hyphenated && is_hyphen_offset(i)) {
      if (digits[i] != '-') {
        return fail("invalid group separator: expected `-`, found " + describe_char(digits[i]) +
                    at(i));
      }
      continue;
    }
    int value = hex_value(digits[i]);
    if (value < 0) {
      return fail("invalid character: expected [0-9a-fA-F], found " + describe_char(digits[i]) +
                  at(i));
    }
    bytes[digit / 2] = static_cast<std::uint8_t>(bytes[digit / 2] << 4 | value);
    ++digit;
  }
  return Uuid(bytes);
}

constexpr std::string_view kUrnPrefix = "urn:uuid:";

}  // namespace

Uuid Uuid::new_v4() {
  std::array<std::uint8_t, kSize> bytes;
  random_bytes(bytes);
  bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0f) | 0x40);  // version 4
  bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3f) | 0x80);  // RFC 9562 variant
  return Uuid(bytes);
}

std::string Uuid::to_string() const {
  std::string text;
  text.reserve(kHyphenatedLength);
  for (std::size_t i = 0; i < kSize; ++i) {
    if (is_hyphen_offset(text.size())) text.push_back('-');
    text.push_back(kHexDigits[bytes_[i] >> 4]);
    text.push_back(kHexDigits[bytes_[i] & 0x0f]);
  }
  return text;
}

Result<Uuid, std::string> parse_uuid(std::string_view text) {
  switch (text.size()) {
    case 32:
      return parse_digits(text, false, 0);
    case kHyphenatedLength:
      return parse_digits(text, true, 0);
    case kHyphenatedLength + 2:
      if (text.front() != '{' || text.back() != '}') {
        return fail(std::string("invalid braced form: expected `{` and `}` around the UUID"));
      }
      return parse_digits(text.substr(1, kHyphenatedLength), true, 1);
    case kHyphenatedLength + kUrnPrefix.size():
      if (!text.starts_with(kUrnPrefix)) {
        return fail(std::string("invalid URN form: expected the prefix `urn:uuid:`"));
      }
      return parse_digits(text.substr(kUrnPrefix.size()), true, kUrnPrefix.size());
    default:
      return fail("invalid length: expected 32, 36, 38 or 45 characters, found " +
                  std::to_string(text.size()));
  }
}

}  // namespace larkspire::core
