#include "support/wire_formats.hpp"

#include <gtest/gtest.h>

#include "support/email.hpp"

namespace larkspire::testing {
namespace {

TEST(WireFormats, UuidsMustBeLowerCaseAndHyphenated) {
  EXPECT_TRUE(is_lower_uuid("0f8fad5b-d9cb-469f-a165-70867728950e"));
  for (const char* text :
       {"0F8FAD5B-D9CB-469F-A165-70867728950E", "0f8fad5bd9cb469fa16570867728950e",
        "{0f8fad5b-d9cb-469f-a165-70867728950e}", "0f8fad5b-d9cb-469fa-165-70867728950e",
        "0f8fad5b-d9cb-469f-a165-70867728950"}) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(is_lower_uuid(text));
  }
  std::string id = random_uuid();
  EXPECT_TRUE(is_lower_uuid(id));
  EXPECT_EQ(id[14], '4');
}

TEST(WireFormats, DecimalsAreSignedWithoutDecoration) {
  EXPECT_EQ(parse_decimal_i64("0"), 0);
  EXPECT_EQ(parse_decimal_i64("-17"), -17);
  EXPECT_EQ(parse_decimal_i64("9223372036854775807"), INT64_MAX);
  EXPECT_EQ(parse_decimal_i64("-9223372036854775808"), INT64_MIN);
  for (const char* text : {"", "-", "+1", "01", "-0", "1.0", "9223372036854775808", "1 ", "0x1"}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(parse_decimal_i64(text), std::nullopt);
  }
}

TEST(WireFormats, FormEncodingFollowsTheUrlStandardSerializer) {
  EXPECT_EQ(form_urlencode("a.b-c_d*e@x y+z/é"), "a.b-c_d*e%40x+y%2Bz%2F%C3%A9");
  EXPECT_EQ(form_urldecode("a%40x+y%2Bz%c3%a9"), "a@x y+z\xC3\xA9");
  EXPECT_EQ(form_urldecode("a%4"), std::nullopt);
  EXPECT_EQ(form_urldecode("a%zz"), std::nullopt);
}

TEST(Email, IsTrimmedAndLowerCasedAndMustBeUtf8) {
  EXPECT_EQ(normalize_email("\xE2\x80\x83 \xC3\x9C"
                            "ser@Example.COM\xC2\xA0"),
            "\xC3\xBC"
            "ser@example.com");
  EXPECT_EQ(normalize_email("\xCE\x9F\xCE\xA3@x"), "\xCE\xBF\xCF\x82@x");  // final sigma
  EXPECT_EQ(normalize_email("\xFF@x"), std::nullopt);
}

}  // namespace
}  // namespace larkspire::testing
