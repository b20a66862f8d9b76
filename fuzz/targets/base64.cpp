// Base64 decoding reads only the canonical form: every text it accepts is the one encoding of
// its bytes, and every refusal is one of the decoder's four texts.

#include "larkspire/core/base64.hpp"

#include <vector>

#include "fuzz_support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace larkspire::core;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::vector<std::uint8_t> out = {7};
  auto decoded = b64_decode_into(text, out);
  if (decoded) {
    LARKSPIRE_FUZZ_CHECK(b64_encode(std::span(out).subspan(1)) == text);
  } else {
    const std::string& why = decoded.error();
    LARKSPIRE_FUZZ_CHECK(out == std::vector<std::uint8_t>{7});
    LARKSPIRE_FUZZ_CHECK(why.starts_with("Invalid symbol ") ||
                         why.starts_with("Invalid input length: ") || why == "Invalid padding" ||
                         why.starts_with("Invalid last symbol "));
  }
  const std::span<const std::uint8_t> bytes(data, size);
  const std::string encoded = b64_encode(bytes);
  LARKSPIRE_FUZZ_CHECK(encoded.size() == b64_encoded_size(size));
  auto round_trip = b64_decode(encoded);
  LARKSPIRE_FUZZ_CHECK(
      round_trip.has_value() &&
      std::equal(bytes.begin(), bytes.end(), round_trip->begin(), round_trip->end()));
  return 0;
}
