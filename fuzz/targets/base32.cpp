// Base32 decoding is strict: every text it accepts is the one encoding of its bytes.

#include "larkspire/core/base32.hpp"

#include <string>

#include "fuzz_support.hpp"

namespace {

// RFC 4648 Base32 without padding.
std::string encode_base32(const std::uint8_t* bytes, std::size_t size) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";
  std::string out;
  std::uint32_t buffer = 0;
  int bits = 0;
  for (std::size_t i = 0; i < size; ++i) {
    buffer = (buffer << 8) | bytes[i];
    bits += 8;
    while (bits >= 5) {
      out += kAlphabet[(buffer >> (bits - 5)) & 31];
      bits -= 5;
    }
  }
  if (bits > 0) out += kAlphabet[(buffer << (5 - bits)) & 31];
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using larkspire::core::decode_base32;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (auto decoded = decode_base32(text)) {
    LARKSPIRE_FUZZ_CHECK(encode_base32(decoded->data(), decoded->size()) == text);
  }
  auto round_trip = decode_base32(encode_base32(data, size));
  LARKSPIRE_FUZZ_CHECK(round_trip.has_value() && round_trip->size() == size &&
                       std::equal(data, data + size, round_trip->begin()));
  return 0;
}
