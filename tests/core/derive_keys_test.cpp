/*
 * Tests how derive_keys checks its Argon2 parameters, how it weighs them against the memory
 * reported free, and what it produces on success. Refusals are checked through derive_keys and
 * also through detail::kdf_refusal, which takes password and salt lengths rather than buffers, so
 * limits near 2^32 bytes can be tested without allocating anything. The memory cases construct an
 * AvailableMemoryOverride with the figure under test before each derivation. The last tests
 * rebuild the two output keys from detail::argon2id's raw output, then check that equal inputs
 * give equal keys and that changing any one input changes them.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "argon2_memory.hpp"
#include "argon2id.hpp"
#include "core/available_memory_override.hpp"
#include "crypto_test_support.hpp"

namespace larkspire::core {
namespace {

using namespace testing;

// The largest 32-bit value, used to show that the order of the checks holds even at extreme
// parameters.
constexpr std::uint32_t kMax32 = 0xffffffffu;

// Every refusal is reached before any memory is taken, so huge parameters cost nothing here.
TEST(DeriveKeys, RefusesParametersInOrder) {
  // m is the memory cost in KiB, t the number of passes and p the number of lanes, matching
  // KdfParams' m_cost_kib, t_cost and p_cost.
  struct Case {
    std::uint32_t m, t, p;
    std::size_t salt_size;
    const char* text;
  };
  // The rows spell out the order of the checks: minimum memory (at least 8 KiB and at least 8 per
  // lane, so 16 fails for 4 lanes because 8 × 4 = 32), minimum time, a nonzero lane count, the
  // lane ceiling, the minimum salt length, and then the memory and time ceilings. 16777216 lanes
  // are refused as too many; 16777215 get past that check, as RefusalBoundaries shows.
  const Case cases[] = {
      {7, 1, 1, 8, "memory cost is too small"},
      {16, 1, 4, 8, "memory cost is too small"},  // below 8 × lanes
      {0, 0, 0, 0, "memory cost is too small"},   // memory is tested first
      {8, 0, 1, 8, "time cost is too small"},
      {8, 0, 0, 0, "time cost is too small"},  // before lanes and salt
      {8, 1, 0, 8, "not enough threads"},
      {8, 1, 0, 0, "not enough threads"},  // before the salt
      {134217728, 1, 16777216, 8, "too many threads"},
      {kMax32, kMax32, 16777216, 0, "too many threads"},
      {8, 1, 1, 7, "salt is too short"},
      {kMax32, kMax32, 1, 7, "salt is too short"},  // before the upper bounds
      {1048577, 1, 1, 8, "memory cost is too large"},
      {kMax32, kMax32, 1, 8, "memory cost is too large"},
      {1048576, 9, 1, 8, "time cost is too large"},
      {8, 1048577, 1, 8, "time cost is too large"},
      {8, kMax32, 1, 8, "time cost is too large"},
      // 8 × 2^29 wraps to 0 modulo 2^32, so the memory passes Argon2's lane rule.
      {8, 1, 1u << 29, 8, "too many threads"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << "m=" << c.m << " t=" << c.t << " p=" << c.p << " salt=" << c.salt_size);
    // The salt's contents do not matter to these checks; only its length does.
    KdfParams params{c.m, c.t, c.p, Bytes(c.salt_size, 0x5a)};
    auto keys = derive_keys("password", params);
    // ASSERT ends the case here, so error() is never read on a success.
    ASSERT_FALSE(keys);
    EXPECT_EQ(keys.error(), CoreError::kdf(c.text));
  }
}

// Limits that would need more input or memory than a test can have, by the lengths alone.
TEST(DeriveKeys, RefusalBoundaries) {
  // 2^32 is one more than a 32-bit length can hold. It is passed only as a number and never
  // allocated.
  constexpr std::size_t kTooLong = std::size_t{kMax32} + 1;
  struct Case {
    std::uint32_t m, t, p;
    std::size_t password_size, salt_size;
    const char* text;  // null: accepted
  };
  const Case cases[] = {
      {8, 1, 1, 0, 8, nullptr},  // empty password, shortest salt
      {8, 1, 1, kMax32, kMax32, nullptr},
      {8, 1, 1, kTooLong, 8, "password is too long"},
      {8, 1, 1, kTooLong, 7, "password is too long"},  // before the salt
      {8, 1, 1, 0, kTooLong, "salt is too long"},
      {kMax32, 1, 1, 0, kTooLong, "salt is too long"},  // before the upper bounds
      {32, 1, 4, 0, 8, nullptr},
      {8 * 16777215u, 1, 16777215, 0, 8, "memory cost is too large"},
      {1048576, 8, 1, 0, 8, nullptr},  // 1 GiB, exactly 2^23 KiB-passes
      {1048577, 1, 1, 0, 8, "memory cost is too large"},
      {65536, 128, 1, 0, 8, nullptr},
      {65536, 129, 1, 0, 8, "time cost is too large"},
      {65536, 3, 4, 0, 8, nullptr},  // the defaults
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "m=" << c.m << " t=" << c.t << " p=" << c.p << " password="
                                      << c.password_size << " salt=" << c.salt_size);
    // Returns null when the parameters are accepted and the refusal text otherwise.
    const char* refusal = detail::kdf_refusal(c.m, c.t, c.p, c.password_size, c.salt_size);
    if (c.text == nullptr) {
      // If a refusal does come back, its text is printed with the failure.
      EXPECT_EQ(refusal, nullptr) << refusal;
    } else {
      ASSERT_NE(refusal, nullptr);
      EXPECT_STREQ(refusal, c.text);
    }
  }
}

// The upper bounds come first; only parameters within them are measured against the memory
// that is free, and that before anything is mapped.
TEST(DeriveKeys, MemoryBeyondWhatIsAvailableIsRefused) {
  // The available figure is in bytes and is compared with m_cost_kib × 1024, whatever the pass
  // count. For example, 65536 KiB is exactly 64 MiB, so 64 MiB - 1 is refused, and 8 KiB needs
  // 8192 bytes, so 8191 is refused.
  constexpr std::uint64_t kMiB = 1 << 20;
  struct Case {
    std::uint32_t m, t;
    std::optional<std::uint64_t> available;
    const char* text;  // null: derived
  };
  const Case cases[] = {
      {1048577, 1, 0, "memory cost is too large"},
      {1048576, 9, 0, "time cost is too large"},
      {65536, 3, 64 * kMiB - 1, "not enough memory"},
      {1048576, 8, 1024 * kMiB - 1, "not enough memory"},
      {8, 1, 8191, "not enough memory"},
      {8, 1, 8192, nullptr},
      {1024, 2, kMiB, nullptr},
      {1024, 2, std::nullopt, nullptr},  // unknown: not refused
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "m=" << c.m << " t=" << c.t << " available="
                                      << (c.available ? std::to_string(*c.available) : "none"));
    // Each case gets its own figure, including std::nullopt, for which the memory check is
    // skipped.
    larkspire::testing::AvailableMemoryOverride memory(c.available);
    auto keys = derive_keys("password", KdfParams{c.m, c.t, 1, bytes_of("saltsalt")});
    if (c.text == nullptr) {
      // gtest evaluates the streamed text only when the expectation fails, so error() is read only
      // if the derivation failed.
      EXPECT_TRUE(keys) << core_error_text(keys.error());
    } else {
      ASSERT_FALSE(keys);
      EXPECT_EQ(keys.error(), CoreError::kdf(c.text));
    }
  }
}

// Uses the real system figure and asks only that it is known and nonzero.
TEST(DeriveKeys, TheSystemSaysHowMuchMemoryIsAvailable) {
  auto system = detail::system_available_memory();
  ASSERT_TRUE(system);
  EXPECT_GT(*system, 0u);
}

// The display text is the kdf reason with "key derivation failed: " in front of it.
TEST(DeriveKeys, DisplayText) {
  auto keys = derive_keys("password", KdfParams{7, 1, 1, bytes_of("saltsalt")});
  ASSERT_FALSE(keys);
  EXPECT_EQ(core_error_text(keys.error()), "key derivation failed: memory cost is too small");
}

// The two keys are HKDF-SHA-256 expansions of the Argon2 output, recomputed here with HMAC.
TEST(DeriveKeys, SplitsTheArgon2OutputWithHkdf) {
  // The passwords include an empty one and one with non-ASCII UTF-8 bytes.
  for (std::string_view password : {"correct horse", "", "pässwörd"}) {
    SCOPED_TRACE(password);
    const KdfParams params = cheap_kdf();
    auto raw = detail::argon2id(password, params);
    ASSERT_TRUE(raw);
    auto keys = derive_keys(password, params);
    ASSERT_TRUE(keys);

    const Bytes zeros(32, 0);
    // Each key is recomputed with hkdf32 from the raw Argon2 output; only the label differs
    // between the two calls.
    EXPECT_EQ(to_hex(keys->auth_key().bytes()), to_hex(hkdf32(zeros, raw->bytes(), AUTH_LABEL)));
    EXPECT_EQ(to_hex(keys->encryption_key().bytes()),
              to_hex(hkdf32(zeros, raw->bytes(), ENC_LABEL)));
    // The combined key bytes are the auth key followed by the encryption key.
    EXPECT_EQ(to_bytes(keys->bytes()),
              concat(keys->auth_key().bytes(), keys->encryption_key().bytes()));
    EXPECT_FALSE(keys->auth_key() == keys->encryption_key());
  }
}

TEST(DeriveKeys, DeterministicAndSensitiveToEveryInput) {
  // 16 KiB with 2 lanes meets the 8-per-lane minimum exactly, and each variant below stays valid:
  // 24 KiB, one pass, and one lane (16 ≥ 8).
  const KdfParams base{16, 2, 2, bytes_of("saltsalt")};
  auto reference = derive_keys("password", base);
  ASSERT_TRUE(reference);
  auto again = derive_keys("password", base);
  ASSERT_TRUE(again);
  EXPECT_EQ(*again, *reference);

  KdfParams other_salt = base, other_memory = base, other_passes = base, other_lanes = base;
  // Flips the lowest bit of the salt's last byte.
  other_salt.salt.back() ^= 1;
  other_memory.m_cost_kib = 24;
  other_passes.t_cost = 1;
  other_lanes.p_cost = 1;
  // Each variant changes exactly one input from the base; "Password" differs only in the case of
  // its first letter.
  const std::pair<std::string_view, KdfParams> variants[] = {
      {"Password", base},         {"password", other_salt},  {"password", other_memory},
      {"password", other_passes}, {"password", other_lanes},
  };
  for (const auto& [password, params] : variants) {
    SCOPED_TRACE(::testing::Message() << password << " m=" << params.m_cost_kib
                                      << " t=" << params.t_cost << " p=" << params.p_cost);
    auto keys = derive_keys(password, params);
    ASSERT_TRUE(keys);
    EXPECT_FALSE(*keys == *reference);
  }
}

}  // namespace
}  // namespace larkspire::core
