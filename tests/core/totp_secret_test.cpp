#include <gtest/gtest.h>

#include <string>

#include "larkspire/core/totp.hpp"

namespace larkspire::core {
namespace {

TEST(TotpSecret, NormalizingDropsSpacingDashesAndPaddingAndUpperCasesAscii) {
  const std::pair<const char*, const char*> cases[] = {
      {"jbsw y3dp", "JBSWY3DP"},
      {"JBSW-Y3DP-EHPK-3PXP", "JBSWY3DPEHPK3PXP"},
      {"\tjbsw\xC2\xA0y3dp\xE3\x80\x80\n", "JBSWY3DP"},  // tab, no-break and ideographic spaces
      {"\xE2\x80\xA8MY\xC2\x85==", "MY"},                // line separator, next line
      {"-= \xE2\x80\x8A=-", ""},                         // hair space
      {"\xC3\xA4\xC3\xA9", "\xC3\xA4\xC3\xA9"},          // letters outside ASCII are kept
      {"ab\xE2\x80\x8B"
       "cd",
       "AB\xE2\x80\x8B"
       "CD"},  // zero-width space is not white space
      {"a\xFF"
       "b",
       "A\xFF"
       "B"},  // stray bytes are kept
  };
  for (const auto& [typed, expected] : cases) {
    SCOPED_TRACE(typed);
    EXPECT_EQ(normalize_secret(typed), expected);
  }
}

TEST(TotpSecret, TypedVariantsGiveTheSameSecret) {
  const auto bare = totp_from_secret("JBSWY3DPEHPK3PXP");
  ASSERT_TRUE(bare.has_value());
  EXPECT_EQ(std::string(bare->secret.begin(), bare->secret.end()), "Hello!\xDE\xAD\xBE\xEF");
  EXPECT_EQ(bare->algorithm, TotpAlgorithm::SHA1);
  EXPECT_EQ(bare->digits, 6u);
  EXPECT_EQ(bare->period, 30u);
  for (const char* typed : {"jbswy3dpehpk3pxp", "jbsw y3dp ehpk 3pxp", "JBSW-Y3DP-EHPK-3PXP",
                            "jbsw\ty3dp\xC2\xA0"
                            "ehpk-3pxp====",
                            "  JBSWY3DPEHPK3PXP=  "}) {
    SCOPED_TRACE(typed);
    const auto config = totp_from_secret(typed);
    ASSERT_TRUE(config.has_value());
    EXPECT_EQ(*config, *bare);
  }
}

TEST(TotpSecret, RefusesWhatIsNotBase32BeforeWhatIsEmpty) {
  const std::pair<const char*, const char*> cases[] = {
      {"", "secret is empty"},
      {" \t-=\xC2\xA0", "secret is empty"},
      {"JBSWY3D0", "secret is not valid base32"},
      {"JBSWY3D1", "secret is not valid base32"},
      {"JBSWY3D8", "secret is not valid base32"},
      {"JBSWY3D9", "secret is not valid base32"},
      {"JBSW.Y3DP", "secret is not valid base32"},
      {"JBSW\xC3\x84Y3DP", "secret is not valid base32"},
      {"J", "secret is not valid base32"},       // 1 symbol
      {"JBS", "secret is not valid base32"},     // 3
      {"JBSWY3", "secret is not valid base32"},  // 6
      {"MZ", "secret is not valid base32"},      // bits left over
  };
  for (const auto& [typed, error] : cases) {
    SCOPED_TRACE(typed);
    const auto config = totp_from_secret(typed);
    ASSERT_FALSE(config.has_value());
    EXPECT_EQ(config.error(), CoreError::totp(error));
  }
}

}  // namespace
}  // namespace larkspire::core
