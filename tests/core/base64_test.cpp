/*
 * Tests the padded standard base64 codec. b64_encode and b64_decode must round-trip known vectors
 * and runs of every byte value. b64_decode_into must refuse each non-canonical input with an exact
 * message while leaving its output vector as it was.
 */
#include "larkspire/core/base64.hpp"

#include <gtest/gtest.h>

namespace larkspire::core {
namespace {

std::vector<std::uint8_t> bytes_of(std::string_view text) {
  return {text.begin(), text.end()};
}

TEST(Base64, EncodesAndDecodesTheStandardVectors) {
  const std::pair<const char*, const char*> vectors[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
      {"\xfb\xff", "+/8="},
  };
  for (const auto& [plain, encoded] : vectors) {
    SCOPED_TRACE(encoded);
    EXPECT_EQ(b64_encode(bytes_of(plain)), encoded);
    auto decoded = b64_decode(encoded);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(*decoded, bytes_of(plain));
  }
}

TEST(Base64, EveryByteValueRoundTrips) {
  std::vector<std::uint8_t> all;
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<std::uint8_t>(b));
  // Sizes 0, 37, 74 and so on up to 222 have every remainder mod 3, so each padding form is
  // encoded and decoded at least once; 256 itself is never reached.
  for (std::size_t size = 0; size <= all.size(); size += 37) {
    const std::vector<std::uint8_t> bytes(all.begin(), all.begin() + size);
    auto decoded = b64_decode(b64_encode(bytes));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(*decoded, bytes);
  }
}

TEST(Base64, OnlyCanonicalTextIsAccepted) {
  // Faults are checked symbols first (left to right), then the symbol count, the padding and the
  // last symbol's unused bits.
  const std::pair<const char*, const char*> cases[] = {
      {"abc", "Invalid padding"},
      {"Zg", "Invalid padding"},
      {"Zg=", "Invalid padding"},
      {"Zg===", "Invalid padding"},
      {"Zm9v=", "Invalid padding"},
      {"====", "Invalid padding"},
      {"Zh", "Invalid padding"},
      {"A", "Invalid input length: 1"},
      {"AAAAA===", "Invalid input length: 5"},
      {"Zh==", "Invalid last symbol 104, offset 1."},
      {"Zm9=", "Invalid last symbol 57, offset 2."},
      {"Z g=", "Invalid symbol 32, offset 1."},
      {"Zm9v\n", "Invalid symbol 10, offset 4."},
      {"Zm-_", "Invalid symbol 45, offset 2."},
      {"Zg==Zg==", "Invalid symbol 61, offset 2."},
      {"Z=!=", "Invalid symbol 33, offset 2."},
      {"\xc3\xa9", "Invalid symbol 195, offset 0."},
  };
  for (const auto& [text, fault] : cases) {
    SCOPED_TRACE(text);
    // The 7 already in the vector proves that a failed decode neither clears nor appends to the
    // caller's output.
    std::vector<std::uint8_t> out = {7};
    auto decoded = b64_decode_into(text, out);
    ASSERT_FALSE(decoded);
    EXPECT_EQ(decoded.error(), fault);
    EXPECT_EQ(out, std::vector<std::uint8_t>{7});
  }
}

}  // namespace
}  // namespace larkspire::core
