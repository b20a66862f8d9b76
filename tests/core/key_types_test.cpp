/*
 * Checks the key types and the Argon2 memory helpers. Moving a Key32 or DerivedKeys must leave
 * zeros in the source. from_bytes accepts exactly 32 bytes. should_prefault decides from the
 * request size and the memory available. A failed mapping must leave the out-pointer null.
 */
#include <gtest/gtest.h>

#include "argon2_memory.hpp"
#include "crypto_test_support.hpp"

namespace larkspire::core {
namespace {

using namespace testing;

TEST(KeyTypes, MovedFromKeysHoldZeros) {
  Key32 key = key_from_hex("0102030405060708091011121314151617181920212223242526272829303132");
  const Key32 copy = key;
  Key32 moved(std::move(key));
  EXPECT_EQ(moved, copy);
  // Reading the moved-from key is deliberate: the move must zero the source, not just leave it
  // unspecified.
  EXPECT_EQ(to_bytes(key.bytes()), Bytes(32, 0));

  Key32 assigned;
  assigned = std::move(moved);
  EXPECT_EQ(assigned, copy);
  EXPECT_EQ(to_bytes(moved.bytes()), Bytes(32, 0));

  wipe_key(assigned);
  EXPECT_EQ(to_bytes(assigned.bytes()), Bytes(32, 0));

  DerivedKeys derived(copy, assigned);
  DerivedKeys taken(std::move(derived));
  EXPECT_EQ(taken.auth_key(), copy);
  // DerivedKeys holds 64 bytes in all, so the moved-from object must read as 64 zeros; auth_key
  // returns the first key given to the constructor.
  EXPECT_EQ(to_bytes(derived.bytes()), Bytes(64, 0));
}

TEST(KeyTypes, FromBytesNeedsTheExactSize) {
  EXPECT_FALSE(Key32::from_bytes(Bytes(31, 1)));
  EXPECT_FALSE(Key32::from_bytes(Bytes(33, 1)));
  ASSERT_TRUE(Key32::from_bytes(Bytes(32, 1)));
  EXPECT_EQ(to_bytes(Key32::from_bytes(Bytes(32, 1))->bytes()), Bytes(32, 1));
}

TEST(Argon2Memory, PrefaultsOnlyWithinBounds) {
  constexpr std::size_t MiB = std::size_t{1} << 20;
  struct Case {
    std::size_t bytes, available;
    bool prefault;
  };
  // Across the rows, 64 MiB prefaults with 128 MiB available but not with 127. 1024 MiB is the
  // largest request accepted, one byte more is refused, and zero available never prefaults.
  const Case cases[] = {
      {64 * MiB, 16384 * MiB, true},        {64 * MiB, 128 * MiB, true},
      {64 * MiB, 127 * MiB, false},         {1024 * MiB, 65536 * MiB, true},
      {1024 * MiB + 1, 65536 * MiB, false}, {64 * MiB, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.bytes << " of " << c.available);
    EXPECT_EQ(detail::should_prefault(c.bytes, c.available), c.prefault);
  }
}

TEST(Argon2Memory, FailedMappingGivesNoMemory) {
  // The pointer starts non-null so the test can see that the failing call writes nullptr into it.
  std::uint8_t* memory = reinterpret_cast<std::uint8_t*>(1);
  EXPECT_NE(detail::map_argon2_memory(&memory, std::size_t{1} << 62), 0);
  EXPECT_EQ(memory, nullptr);

  ASSERT_EQ(detail::map_argon2_memory(&memory, 1 << 20), 0);
  ASSERT_NE(memory, nullptr);
  memory[0] = 1;
  memory[(1 << 20) - 1] = 1;
  detail::unmap_argon2_memory(memory, 1 << 20);
}

}  // namespace
}  // namespace larkspire::core
