/*
 * Checks that wipe_string zeroes a string's whole capacity in place, including the short inline
 * buffer. Also checks that moving a SecretString leaves the source empty, with its old inline
 * bytes cleared.
 */
#include "larkspire/core/secret.hpp"

#include <gtest/gtest.h>

#include <cstring>

namespace larkspire::core {
namespace {

TEST(Secret, WipeStringZeroesWholeBufferIncludingShortStorage) {
  for (std::string text : {std::string("hunter2"), std::string(100, 'x')}) {
    SCOPED_TRACE(text.size());
    std::string s = text;
    const char* buffer = s.data();
    std::size_t capacity = s.capacity();
    wipe_string(s);
    EXPECT_TRUE(s.empty());
    // The buffer must stay in place, so the loop below reads the very memory that held the text.
    EXPECT_EQ(s.data(), buffer);
    for (std::size_t i = 0; i < capacity; ++i) ASSERT_EQ(buffer[i], '\0') << i;
  }
}

TEST(Secret, MovedFromSecretStringHoldsNothing) {
  SecretString a("short secret");
  const char* inline_buffer = a.data();
  SecretString b(std::move(a));
  EXPECT_EQ(b, "short secret");
  EXPECT_TRUE(a.empty());
  // Scans the 12 bytes the inline buffer held: a move that only copied would leave the text's 's'
  // behind there.
  EXPECT_EQ(std::memchr(inline_buffer, 's', 12), nullptr);

  SecretString c;
  c = std::move(b);
  EXPECT_EQ(c, "short secret");
  EXPECT_TRUE(b.empty());
}

}  // namespace
}  // namespace larkspire::core
