#include "larkspire/core/base32.hpp"

#include <array>
#include <cstdint>

namespace larkspire::core {

namespace {

constexpr std::uint8_t kInvalid = 0xFF;

constexpr std::array<std::uint8_t, 256> make_base32_values() {
  std::array<std::uint8_t, 256> values{};
  for (auto& v : values) v = kInvalid;
  constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";
  for (std::size_t i = 0; i < kAlphabet.size(); ++i) {
    values[static_cast<unsigned char>(kAlphabet[i])] = static_cast<std::uint8_t>(i);
  }
  return values;
}

constexpr std::array<std::uint8_t, 256> kSymbolValues = make_base32_values();

}  // namespace

std::optional<SecretBytes> decode_base32(std::string_view text) {
  switch (text.size() % 8) {
    case 1:
    case 3:
    case 6:
      return std::nullopt;
    default:
      break;
  }
  SecretBytes out(text.size() * 5 / 8);
  std::size_t written = 0;
  std::uint32_t buffer = 0;  // holds fewer than 8 pending bits between symbols
  unsigned bits = 0;
  for (char symbol : text) {
    const std::uint8_t value = kSymbolValues[static_cast<unsigned char>(symbol)];
    if (value == kInvalid) return std::nullopt;
    buffer = (buffer << 5) | value;
    bits += 5;
    if (bits >= 8) {
      bits -= 8;
      out[written++] = static_cast<std::uint8_t>(buffer >> bits);
      buffer &= (1u << bits) - 1;
    }
  }
  // The bits after the last whole byte must be zero.
  if (buffer != 0) return std::nullopt;
  return out;
}

}  // namespace larkspire::core
