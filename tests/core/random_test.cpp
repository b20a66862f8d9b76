/*
 * Tests the random byte source. random_bytes must fill large buffers to the end.
 * ScopedRandomSource installs an override for its lifetime and restores the previous source when
 * it ends. A source that throws RandomFailure must pass that exception through random_key, seal
 * and Uuid::new_v4.
 */
#include "larkspire/core/random.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "crypto_test_support.hpp"

namespace larkspire::core {
namespace {

bool all_zero(std::span<const std::uint8_t> bytes) {
  return std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b == 0; });
}

// getrandom(2) answers at most 32 MiB per call: a larger request must be filled to its end.
TEST(Random, FillsLargeRequestsToTheEnd) {
  // The 64-byte samples sit at the start, at the 32 MiB boundary and at the end. Any of them
  // reading all zero after a real fill is vanishingly unlikely.
  std::vector<std::uint8_t> bytes(40u << 20, 0);
  random_bytes(bytes);
  for (std::size_t offset : {std::size_t{0}, std::size_t{32} << 20, bytes.size() - 64}) {
    SCOPED_TRACE(offset);
    EXPECT_FALSE(all_zero(std::span(bytes).subspan(offset, 64)));
  }
}

TEST(Random, OverridesNestAndRestore) {
  auto constant = [](std::uint8_t value) {
    return [value](std::span<std::uint8_t> out) { std::fill(out.begin(), out.end(), value); };
  };
  std::uint8_t byte[4];
  {
    ScopedRandomSource outer(constant(1));
    {
      ScopedRandomSource inner(constant(2));
      random_bytes(byte);
      EXPECT_EQ(byte[3], 2);
    }
    random_bytes(byte);
    EXPECT_EQ(byte[3], 1);
  }
  // Once both overrides have ended the default source is back, so two keys differ.
  Key32 a = random_key(), b = random_key();
  EXPECT_FALSE(a == b);
}

TEST(Random, FailureOfTheSourceReachesTheCaller) {
  ScopedRandomSource failing([](std::span<std::uint8_t>) { throw RandomFailure(); });
  EXPECT_THROW(random_key(), RandomFailure);
  EXPECT_THROW(seal(Key32(), {}, {}), RandomFailure);
  EXPECT_THROW(Uuid::new_v4(), RandomFailure);
}

}  // namespace
}  // namespace larkspire::core
