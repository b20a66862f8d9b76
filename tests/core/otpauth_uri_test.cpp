/*
 * Exercises parse_otpauth_uri, which reads a TOTP configuration from an otpauth URI. The text
 * first goes through a URL parser, and then the scheme and host must be otpauth and totp. The
 * query pairs are then read in order. Only after every pair has been read are the missing secret
 * and then the digit and period ranges checked. When a pair is absent the defaults are SHA1, 6
 * digits and a 30-second period, and each refusal is a CoreError::totp carrying its message.
 */
#include <gtest/gtest.h>

#include <string>

#include "larkspire/core/totp.hpp"

namespace larkspire::core {
namespace {

// "JBSWY3DP" decodes to "Hello", "MZXW6" to "foo".
struct Expected {
  // The secret after base32 decoding, held as text for comparison.
  const char* secret;
  TotpAlgorithm algorithm;
  std::uint32_t digits;
  std::uint64_t period;
};

TEST(OtpauthUri, ReadsTheQueryPairs) {
  // The secret is read in any case, and spaces, whether escaped as %20 or sent as "+", are dropped
  // before decoding. Algorithm names match in any case. digits=06 reads as 6 and replaces the
  // earlier 7. An escaped %2B gives a literal "+8" that the number parser accepts. The largest
  // 64-bit value is still a valid period. The URL parser strips the outer spaces and drops tabs
  // and newlines, even inside the host.
  const std::pair<const char*, Expected> cases[] = {
      {"otpauth://totp/Example:alice@example.com?secret=JBSWY3DP&issuer=Example",
       {"Hello", TotpAlgorithm::SHA1, 6, 30}},
      {"otpauth://totp?secret=JBSWY3DP&digits=8&period=60&algorithm=SHA256",
       {"Hello", TotpAlgorithm::SHA256, 8, 60}},
      {"OTPAUTH://totp?secret=jbsw%20y3dp&algorithm=sha512",
       {"Hello", TotpAlgorithm::SHA512, 6, 30}},
      {"otpauth://totp?secret=jbsw+y3dp+", {"Hello", TotpAlgorithm::SHA1, 6, 30}},
      // Later pairs replace earlier ones; unknown names and names in other case are ignored.
      {"otpauth://totp?secret=MZXW6&secret=JBSWY3DP&digits=7&digits=06&Secret=!&DIGITS=x",
       {"Hello", TotpAlgorithm::SHA1, 6, 30}},
      {"otpauth://totp?algorithm=sha256&algorithm=Sha1&secret=JBSWY3DP",
       {"Hello", TotpAlgorithm::SHA1, 6, 30}},
      {"otpauth://totp?digits=%2B8&period=%2B1&secret=JBSWY3DP",
       {"Hello", TotpAlgorithm::SHA1, 8, 1}},
      {"otpauth://totp?period=18446744073709551615&secret=JBSWY3DP",
       {"Hello", TotpAlgorithm::SHA1, 6, 18446744073709551615u}},
      // Label, credentials, port, empty pieces and the fragment change nothing.
      {"otpauth://user:pw@totp:8080/label?&&secret=JBSWY3DP&&issuer#digits=x",
       {"Hello", TotpAlgorithm::SHA1, 6, 30}},
      {"  otpauth://to\ttp?secret=JBSW\nY3DP  ", {"Hello", TotpAlgorithm::SHA1, 6, 30}},
  };
  for (const auto& [uri, expected] : cases) {
    SCOPED_TRACE(uri);
    const auto config = parse_otpauth_uri(uri);
    ASSERT_TRUE(config.has_value()) << core_error_text(config.error());
    EXPECT_EQ(std::string(config->secret.begin(), config->secret.end()), expected.secret);
    EXPECT_EQ(config->algorithm, expected.algorithm);
    EXPECT_EQ(config->digits, expected.digits);
    EXPECT_EQ(config->period, expected.period);
  }
}

TEST(OtpauthUri, RefusesInTheOrderOfTheChecks) {
  // The http rows show that hosts of other schemes are checked before the scheme test. The host
  // must equal totp as the parser leaves it, so TOTP in capitals and the escaped to%74p both fail.
  // Overflow beyond 32 bits for digits or 64 bits for period is refused. The algorithm message
  // repeats the value in capitals. digits=10 with period=0 reports digits, and a missing secret is
  // reported before any range.
  const std::pair<const char*, const char*> cases[] = {
      // The URL parser's own refusals come first.
      {"", "relative URL without a base"},
      {"totp?secret=JBSWY3DP", "relative URL without a base"},
      {"otpauth//totp", "relative URL without a base"},
      {"otpauth://user@?secret=JBSWY3DP", "empty host"},
      {"otpauth://:80?secret=JBSWY3DP", "empty host"},
      {"otpauth://totp:8x?secret=JBSWY3DP", "invalid port number"},
      {"otpauth://totp:65536?secret=JBSWY3DP", "invalid port number"},
      {"otpauth://to tp?secret=JBSWY3DP", "invalid domain character"},
      {"otpauth://[::1?secret=JBSWY3DP", "invalid IPv6 address"},
      {"http://exa mple.com/", "invalid domain character"},
      {"http://1.2.3.256/", "invalid IPv4 address"},
      {"http://xn--a.com/", "invalid international domain name"},
      // Then the scheme and host.
      {"otpauth://hotp?secret=JBSWY3DP", "not an otpauth://totp URI"},
      {"otpauth://TOTP?secret=JBSWY3DP", "not an otpauth://totp URI"},
      {"otpauth://to%74p?secret=JBSWY3DP", "not an otpauth://totp URI"},
      {"otpauth:totp?secret=JBSWY3DP", "not an otpauth://totp URI"},
      {"otpauth:///totp?secret=JBSWY3DP", "not an otpauth://totp URI"},
      {"https://totp?secret=JBSWY3DP", "not an otpauth://totp URI"},
      // Then the pairs in order, the first bad one winning even before a good one.
      {"otpauth://totp?secret=JBSWY3D0&secret=JBSWY3DP", "secret is not valid base32"},
      {"otpauth://totp?secret=JBSWY3DP&secret=", "secret is empty"},
      {"otpauth://totp?secret", "secret is empty"},
      {"otpauth://totp?digits=x", "bad digits"},  // even without a secret
      {"otpauth://totp?secret=JBSWY3DP&digits=", "bad digits"},
      {"otpauth://totp?secret=JBSWY3DP&digits=+8", "bad digits"},  // "+" arrives as a space
      {"otpauth://totp?secret=JBSWY3DP&digits=%2B", "bad digits"},
      {"otpauth://totp?secret=JBSWY3DP&digits=-6", "bad digits"},
      {"otpauth://totp?secret=JBSWY3DP&digits=4294967296", "bad digits"},
      {"otpauth://totp?secret=JBSWY3DP&period=+30", "bad period"},
      {"otpauth://totp?secret=JBSWY3DP&period=18446744073709551616", "bad period"},
      {"otpauth://totp?secret=JBSWY3DP&period=1.5", "bad period"},
      {"otpauth://totp?secret=JBSWY3DP&algorithm=sha-256", "unsupported algorithm SHA-256"},
      {"otpauth://totp?secret=JBSWY3DP&algorithm=", "unsupported algorithm "},
      {"otpauth://totp?algorithm=md5&digits=x", "unsupported algorithm MD5"},
      {"otpauth://totp?secret=JBSWY3DP&algorithm=%FF", "unsupported algorithm \xEF\xBF\xBD"},
      // Then the missing secret, and last the ranges.
      {"otpauth://totp", "URI has no secret"},
      {"otpauth://totp?issuer=x&digits=10", "URI has no secret"},
      {"otpauth://totp?secret=JBSWY3DP&digits=10&period=0", "digits must be between 6 and 8"},
      {"otpauth://totp?secret=JBSWY3DP&digits=5", "digits must be between 6 and 8"},
      {"otpauth://totp?secret=JBSWY3DP&period=0", "period must be positive"},
  };
  for (const auto& [uri, error] : cases) {
    SCOPED_TRACE(uri);
    const auto config = parse_otpauth_uri(uri);
    ASSERT_FALSE(config.has_value());
    EXPECT_EQ(config.error(), CoreError::totp(error));
  }
}

}  // namespace
}  // namespace larkspire::core
