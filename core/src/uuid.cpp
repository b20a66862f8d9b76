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

// 32 hexadecimal digits with hyphens exactly at kHyphens.
std::optional<Uuid> parse_hyphenated(std::string_view text) {
  if (text.size() != kHyphenatedLength) return std::nullopt;
  std::array<std::uint8_t, Uuid::kSize> bytes{};
  std::size_t digit = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (is_hyphen_offset(i)) {
      if (text[i] != '-') return std::nullopt;
      continue;
    }
    int value = hex_value(text[i]);
    if (value < 0) return std::nullopt;
    bytes[digit / 2] = static_cast<std::uint8_t>(bytes[digit / 2] << 4 | value);
    ++digit;
  }
  return Uuid(bytes);
}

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

std::optional<Uuid> parse_uuid(std::string_view text) {
  return parse_hyphenated(text);
}

}  // namespace larkspire::core
