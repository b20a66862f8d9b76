/*
 * Tests decode_base32 on unpadded upper-case text: known vectors, a string holding every symbol in
 * order, and inputs it must refuse. Refusal is checked only as an empty result; no error text is
 * compared.
 */
#include "larkspire/core/base32.hpp"

#include <gtest/gtest.h>

#include <string>

namespace larkspire::core {
namespace {

TEST(Base32, DecodesTheRfc4648VectorsWithoutPadding) {
  const std::pair<const char*, const char*> cases[] = {
      {"", ""},
      {"MY", "f"},
      {"MZXQ", "fo"},
      {"MZXW6", "foo"},
      {"MZXW6YQ", "foob"},
      {"MZXW6YTB", "fooba"},
      {"MZXW6YTBOI", "foobar"},
  };
  for (const auto& [text, expected] : cases) {
    SCOPED_TRACE(text);
    const auto decoded = decode_base32(text);
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(std::string(decoded->begin(), decoded->end()), expected);
  }
}

TEST(Base32, UsesTheWholeAlphabet) {
  // 32 symbols in order are 160 bits: 0, 1, 2, ... 31 as 5-bit groups.
  const auto decoded = decode_base32("ABCDEFGHIJKLMNOPQRSTUVWXYZ234567");
  ASSERT_TRUE(decoded.has_value());
  const SecretBytes expected = {0x00, 0x44, 0x32, 0x14, 0xC7, 0x42, 0x54, 0xB6, 0x35, 0xCF,
                                0x84, 0x65, 0x3A, 0x56, 0xD7, 0xC6, 0x75, 0xBE, 0x77, 0xDF};
  EXPECT_EQ(*decoded, expected);
}

TEST(Base32, RefusesBadLengthsSymbolsAndLeftoverBits) {
  // A length whose remainder mod 8 is 1, 3 or 6 cannot end on a whole byte. Lower case, padding,
  // spaces and the digits 0, 1, 8 and 9 are all outside the alphabet.
  const char* cases[] = {
      "A",       "AAA", "AAAAAA",   "AAAAAAAAA",  // remainders 1, 3, 6
      "MZ",                                       // leftover bits 01
      "MZXR",                                     // leftover bits 0001
      "MZXW7",                                    // leftover bit 1
      "MZXW6YR",                                  // leftover bits 001
      "my",      "MY=", "MY======", "M Y",       "M0", "M1", "M8", "M9", "M\xC3\x84",
  };
  for (const char* text : cases) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(decode_base32(text).has_value());
  }
}

}  // namespace
}  // namespace larkspire::core
