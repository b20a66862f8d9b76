/*
 * Tests TOTP code generation. totp_code_at turns a config and a Unix time into a code of the
 * configured length, checking digits before period. totp_code_now reads a clock, refuses times
 * before 1970, and also reports the seconds left in the current step. Known vectors are checked
 * for SHA1, SHA256 and SHA512, and HOTP counters are checked through a one-second period.
 * fixed_clock lets tests set the time, and totp_code_json formats the code record.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "larkspire/core/totp.hpp"

namespace larkspire::core {
namespace {

// Copies the text's bytes into a secret, with no terminator.
SecretBytes bytes_of(std::string_view text) {
  return SecretBytes(text.begin(), text.end());
}

// The published seed repeated to the length each hash wants.
SecretBytes rfc6238_seed(std::size_t length) {
  const std::string seed = "12345678901234567890";
  std::string key;
  while (key.size() < length) key += seed;
  // Repeats the 20-byte seed and cuts it to size: length 32 gives the seed plus its first 12
  // bytes, and 64 gives three copies plus 4 bytes.
  return bytes_of(key.substr(0, length));
}

TotpConfig config_of(SecretBytes secret, TotpAlgorithm algorithm, std::uint32_t digits,
                     std::uint64_t period) {
  TotpConfig config;
  config.secret = std::move(secret);
  config.algorithm = algorithm;
  config.digits = digits;
  config.period = period;
  return config;
}

// Folds an error into the returned string, so each expectation compares one value and prints the
// error text when it fails.
std::string code_at(const TotpConfig& config, std::uint64_t time) {
  auto code = totp_code_at(config, time);
  if (!code) return "error: " + core_error_text(code.error());
  return *code;
}

TEST(TotpCode, MeetsTheRfc6238VectorsForEveryAlgorithm) {
  struct Case {
    std::uint64_t time;
    const char* sha1;
    const char* sha256;
    const char* sha512;
  };
  // 20000000000 does not fit in 32 bits, so that row checks that the time is handled as a 64-bit
  // value.
  const Case cases[] = {
      {59, "94287082", "46119246", "90693936"},
      {1111111109, "07081804", "68084774", "25091201"},
      {1111111111, "14050471", "67062674", "99943326"},
      {1234567890, "89005924", "91819424", "93441116"},
      {2000000000, "69279037", "90698825", "38618901"},
      {20000000000, "65353130", "77737706", "47863826"},
  };
  const TotpConfig sha1 = config_of(rfc6238_seed(20), TotpAlgorithm::SHA1, 8, 30);
  const TotpConfig sha256 = config_of(rfc6238_seed(32), TotpAlgorithm::SHA256, 8, 30);
  const TotpConfig sha512 = config_of(rfc6238_seed(64), TotpAlgorithm::SHA512, 8, 30);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.time);
    EXPECT_EQ(code_at(sha1, c.time), c.sha1);
    EXPECT_EQ(code_at(sha256, c.time), c.sha256);
    EXPECT_EQ(code_at(sha512, c.time), c.sha512);
  }
}

TEST(TotpCode, MeetsTheRfc4226HotpVectors) {
  // With a period of one second the time is the HOTP counter.
  const char* expected[] = {"755224", "287082", "359152", "969429", "338314",
                            "254676", "287922", "162583", "399871", "520489"};
  const TotpConfig config = config_of(rfc6238_seed(20), TotpAlgorithm::SHA1, 6, 1);
  for (std::uint64_t counter = 0; counter < 10; ++counter) {
    SCOPED_TRACE(counter);
    EXPECT_EQ(code_at(config, counter), expected[counter]);
  }
}

TEST(TotpCode, KeepsLeadingZerosAndTruncatesToTheDigits) {
  // 07081804 at eight digits; the same value at six and seven.
  TotpConfig config = config_of(rfc6238_seed(20), TotpAlgorithm::SHA1, 8, 30);
  EXPECT_EQ(code_at(config, 1111111109), "07081804");
  config.digits = 7;
  // Fewer digits keep the low digits of the same value: 07081804 mod 10^7 is 7081804.
  EXPECT_EQ(code_at(config, 1111111109), "7081804");
  config.digits = 6;
  // 7081804 mod 10^6 is 81804, zero-padded to six digits as 081804.
  EXPECT_EQ(code_at(config, 1111111109), "081804");
}

TEST(TotpCode, UnusualKeysStillGiveCodes) {
  struct Case {
    const char* label;
    SecretBytes key;
    TotpAlgorithm algorithm;
    std::uint64_t time;
    const char* expected;
  };
  // With period 30, time 0 is counter 0 and time 59 is counter 1. Every row uses 6 digits.
  const Case cases[] = {
      // An empty secret is an empty HMAC key, not an error.
      {"empty sha1 at 0", {}, TotpAlgorithm::SHA1, 0, "328482"},
      {"empty sha1 at 59", {}, TotpAlgorithm::SHA1, 59, "812658"},
      {"empty sha256", {}, TotpAlgorithm::SHA256, 59, "007993"},
      {"empty sha512", {}, TotpAlgorithm::SHA512, 59, "772963"},
      // Keys longer than the hash block are hashed first.
      {"100-byte sha1", SecretBytes(100, 'k'), TotpAlgorithm::SHA1, 30, "237130"},
      {"200-byte sha512", SecretBytes(200, 'k'), TotpAlgorithm::SHA512, 30, "653064"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(code_at(config_of(c.key, c.algorithm, 6, 30), c.time), c.expected);
  }
}

TEST(TotpCode, ChecksDigitsBeforePeriod) {
  struct Case {
    std::uint32_t digits;
    std::uint64_t period;
    const char* error;  // null when accepted
  };
  // The last row has both fields bad and reports digits, which shows the order of the checks.
  const Case cases[] = {
      {6, 30, nullptr},
      {8, 1, nullptr},
      {5, 30, "digits must be between 6 and 8"},
      {9, 30, "digits must be between 6 and 8"},
      {0, 30, "digits must be between 6 and 8"},
      {6, 0, "period must be positive"},
      {5, 0, "digits must be between 6 and 8"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.digits << " digits, period " << c.period);
    // check_totp_params takes the period first, yet it still reports a bad digit count before a
    // bad period.
    const auto checked = check_totp_params(c.period, c.digits);
    const auto code =
        totp_code_at(config_of(bytes_of("key"), TotpAlgorithm::SHA1, c.digits, c.period), 1000);
    if (c.error == nullptr) {
      EXPECT_TRUE(checked.has_value());
      ASSERT_TRUE(code.has_value());
      EXPECT_EQ(code->size(), c.digits);
    } else {
      ASSERT_FALSE(checked.has_value());
      EXPECT_EQ(checked.error(), CoreError::totp(c.error));
      ASSERT_FALSE(code.has_value());
      EXPECT_EQ(code.error(), CoreError::totp(c.error));
    }
  }
}

// A clock that tests set; the seam takes a plain function.
std::chrono::system_clock::time_point fixed_now;
// Reads a global so that a plain function can serve as the clock; each test sets fixed_now before
// calling totp_code_now.
std::chrono::system_clock::time_point fixed_clock() {
  return fixed_now;
}

TEST(TotpCode, NowReportsTheSecondsLeftFromOneClockReading) {
  using std::chrono::milliseconds;
  using std::chrono::seconds;
  struct Case {
    milliseconds since_epoch;
    std::uint64_t period;
    const char* code;
    std::uint64_t remaining;
  };
  // remaining is the period minus the seconds into the step. At 45 s with period 30 the step is 15
  // s in, so 15 are left. At 60 s a step has just begun, so all 30 are left.
  const Case cases[] = {
      {seconds(59), 30, "94287082", 1},
      {milliseconds(59999), 30, "94287082", 1},  // the fraction is dropped
      {seconds(60), 30, nullptr, 30},            // a step starts: the whole period is left
      {seconds(45), 30, nullptr, 15},
      {seconds(0), 30, nullptr, 30},
      {seconds(1111111109), 1, nullptr, 1},  // period 1 always leaves 1
      {seconds(1111111110), 1, nullptr, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.since_epoch.count());
    fixed_now = std::chrono::system_clock::time_point(c.since_epoch);
    const TotpConfig config = config_of(rfc6238_seed(20), TotpAlgorithm::SHA1, 8, c.period);
    // One clock reading feeds both the code and remaining, so the code matches code_at at the
    // truncated second.
    const auto now = totp_code_now(config, fixed_clock);
    ASSERT_TRUE(now.has_value()) << core_error_text(now.error());
    EXPECT_EQ(now->remaining, c.remaining);
    const auto seconds_now =
        static_cast<std::uint64_t>(std::chrono::duration_cast<seconds>(c.since_epoch).count());
    EXPECT_EQ(now->code, code_at(config, seconds_now));
    if (c.code != nullptr) {
      EXPECT_EQ(now->code, c.code);
    }
  }
}

TEST(TotpCode, NowRefusesAClockBefore1970BeforeCheckingTheConfiguration) {
  // -1 ms is before the epoch. Digits 5 would also fail, yet the clock error is reported first.
  fixed_now = std::chrono::system_clock::time_point(std::chrono::milliseconds(-1));
  for (std::uint32_t digits : {6u, 5u}) {
    SCOPED_TRACE(digits);
    const auto now =
        totp_code_now(config_of(bytes_of("k"), TotpAlgorithm::SHA1, digits, 30), fixed_clock);
    ASSERT_FALSE(now.has_value());
    EXPECT_EQ(core_error_text(now.error()),
              "invalid TOTP configuration: system clock is before 1970");
  }
  fixed_now = std::chrono::system_clock::time_point(std::chrono::seconds(100));
  // With a valid clock, the configuration check runs and reports the zero period.
  const auto bad = totp_code_now(config_of(bytes_of("k"), TotpAlgorithm::SHA1, 6, 0), fixed_clock);
  ASSERT_FALSE(bad.has_value());
  EXPECT_EQ(bad.error(), CoreError::totp("period must be positive"));
}

TEST(TotpCode, WritesTheCodeRecordAsCompactJson) {
  // Compact means no spaces, with the code written as a string and remaining as a number.
  EXPECT_EQ(totp_code_json({SecretString("007993"), 30}), R"({"code":"007993","remaining":30})");
  EXPECT_EQ(totp_code_json({SecretString("12345678"), 1}), R"({"code":"12345678","remaining":1})");
}

TEST(TotpCode, NowReadsTheSystemClock) {
  const auto unix_now = [] {
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::seconds>(
                                          std::chrono::system_clock::now().time_since_epoch())
                                          .count());
  };
  const TotpConfig config = config_of(rfc6238_seed(20), TotpAlgorithm::SHA1, 6, 30);
  const std::uint64_t before = unix_now();
  const auto now = totp_code_now(config);
  const std::uint64_t after = unix_now();
  ASSERT_TRUE(now.has_value());
  // remaining stays between 1 and the period, never 0.
  EXPECT_GE(now->remaining, 1u);
  EXPECT_LE(now->remaining, 30u);
  // The clock may tick between the readings, so the code may match either second's code.
  EXPECT_TRUE(now->code == code_at(config, before) || now->code == code_at(config, after));
}

}  // namespace
}  // namespace larkspire::core
