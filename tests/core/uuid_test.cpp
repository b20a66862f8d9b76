#include "larkspire/core/uuid.hpp"

#include <gtest/gtest.h>

#include "crypto_test_support.hpp"

namespace larkspire::core {
namespace {

using namespace testing;

TEST(Uuid, ParsesHyphenatedTextInEitherCase) {
  const char* const texts[] = {
      "67e55044-10b1-426f-9247-bb680e5fe0c8",
      "67E55044-10B1-426F-9247-BB680E5FE0C8",
      "67e55044-10B1-426f-9247-Bb680E5fE0c8",
  };
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    auto uuid = parse_uuid(text);
    ASSERT_TRUE(uuid);
    // The first two digits are the first byte.
    EXPECT_EQ(to_hex(uuid->bytes()), "67e5504410b1426f9247bb680e5fe0c8");
    EXPECT_EQ(uuid->to_string(), "67e55044-10b1-426f-9247-bb680e5fe0c8");
  }
  EXPECT_EQ(parse_uuid("00000000-0000-0000-0000-000000000000").value(), Uuid());
  EXPECT_EQ(parse_uuid("ffffffff-ffff-ffff-ffff-ffffffffffff")->to_string(),
            "ffffffff-ffff-ffff-ffff-ffffffffffff");
}

TEST(Uuid, ParsesTheOtherStandardForms) {
  const char* const texts[] = {
      "67e5504410b1426f9247bb680e5fe0c8",
      "67E5504410B1426F9247BB680E5FE0C8",
      "{67e55044-10b1-426f-9247-bb680e5fe0c8}",
      "urn:uuid:67E55044-10b1-426f-9247-bb680e5fe0c8",
  };
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    auto uuid = parse_uuid(text);
    ASSERT_TRUE(uuid) << uuid.error();
    EXPECT_EQ(uuid->to_string(), "67e55044-10b1-426f-9247-bb680e5fe0c8");
  }
}

TEST(Uuid, RefusalsSayWhatIsWrong) {
  struct Case {
    const char* text;
    const char* message;
  } cases[] = {
      {"67e5504", "invalid length: expected 32, 36, 38 or 45 characters, found 7"},
      {"67e5504-410b1-426f-9247-bb680e5fe0c8",
       "invalid character: expected [0-9a-fA-F], found `-` at 8"},
      {"67e55044_10b1-426f-9247-bb680e5fe0c8",
       "invalid group separator: expected `-`, found `_` at 9"},
      {"67e55044-10b1-426f-9247-bb680e5fe0cg",
       "invalid character: expected [0-9a-fA-F], found `g` at 36"},
      {"{67e55044-10b1-426f-9247-bb680e5fe0c8)",
       "invalid braced form: expected `{` and `}` around the UUID"},
      {"URN:UUID:67e55044-10b1-426f-9247-bb680e5fe0c8",
       "invalid URN form: expected the prefix `urn:uuid:`"},
      {"urn:uuid:67e55044-10b1-426f-9247-bb680e5fe0c\xff",
       "invalid character: expected [0-9a-fA-F], found byte 0xFF at 45"},
      {"67e5504410b1426f9247bb680e5fe0c\xc3",
       "invalid character: expected [0-9a-fA-F], found byte 0xC3 at 32"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto uuid = parse_uuid(c.text);
    ASSERT_FALSE(uuid);
    EXPECT_EQ(uuid.error(), c.message);
  }
}

TEST(Uuid, RefusesOtherText) {
  const char* const texts[] = {
      "",
      "67e55044-10b1-426f-9247-bb680e5fe0c",    // one digit short
      "67e55044-10b1-426f-9247-bb680e5fe0c80",  // one digit over
      "67e5504-410b1-426f-9247-bb680e5fe0c8",   // hyphen out of place
      "67e55044-10b1-426f-9247_bb680e5fe0c8",   // other separator
      "67e55044-10b1-426f-9247-bb680e5fe0cg",   // not a digit
      "67e55044-10b1-426f-9247-bb680e5fe0c ",
      " 67e55044-10b1-426f-9247-bb680e5fe0c8",
      "67e55044+10b1-426f-9247-bb680e5fe0c8",
      "67e5504410b1426f9247bb680e5fe0c8----",
  };
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(parse_uuid(text));
  }
}

TEST(Uuid, NewVersion4FromTheRandomSource) {
  RecordingRandom random;
  const Uuid uuid = Uuid::new_v4();
  ASSERT_EQ(random.draws().size(), 1u);
  Bytes expected = random.draws()[0];
  ASSERT_EQ(expected.size(), 16u);
  expected[6] = static_cast<std::uint8_t>((expected[6] & 0x0f) | 0x40);
  expected[8] = static_cast<std::uint8_t>((expected[8] & 0x3f) | 0x80);
  EXPECT_EQ(to_bytes(uuid.bytes()), expected);

  const std::string text = uuid.to_string();
  EXPECT_EQ(text[14], '4');
  EXPECT_NE(std::string_view("89ab").find(text[19]), std::string_view::npos);
  EXPECT_EQ(parse_uuid(text).value(), uuid);
}

TEST(Uuid, NewOnesDiffer) {
  const Uuid a = Uuid::new_v4(), b = Uuid::new_v4();
  EXPECT_NE(a, b);
}

}  // namespace
}  // namespace larkspire::core
