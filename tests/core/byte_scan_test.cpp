// The many-bytes-at-a-time scan for JSON strings against a byte-by-byte one: every start and end
// within a buffer, with one special byte at every place, also where only a last overlapping
// step or word sees it.

#include <gtest/gtest.h>

#include <string>

#include "larkspire/core/byte_scan.hpp"

namespace larkspire::core {
namespace {

template <bool kNonAscii>
std::size_t first_special_bytewise(const std::string& text, std::size_t at, std::size_t end) {
  while (at < end && !detail::is_json_special<kNonAscii>(text[at])) ++at;
  return at;
}

template <bool kNonAscii>
void check_every_range(const std::string& text) {
  for (std::size_t at = 0; at <= text.size(); ++at) {
    for (std::size_t end = at; end <= text.size(); ++end) {
      ASSERT_EQ(detail::find_json_special<kNonAscii>(text.data(), at, end),
                first_special_bytewise<kNonAscii>(text, at, end))
          << "at " << at << ", end " << end << ", text " << ::testing::PrintToString(text);
    }
  }
}

TEST(ByteScan, FindsTheFirstSpecialByteOfEveryRange) {
  const std::string plain = "abcdefghijklmnopqrstuvwxyz0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  for (const char special : {'"', '\\', '\n', '\0', '\x1f', ' ', '\x7f', '\x80', '\xff'}) {
    for (std::size_t place = 0; place < 40; ++place) {
      std::string text = plain.substr(0, 40);
      text[place] = special;
      check_every_range<true>(text);
      check_every_range<false>(text);
    }
  }
  check_every_range<true>(plain.substr(0, 40));
  check_every_range<false>(plain.substr(0, 40));
}

}  // namespace
}  // namespace larkspire::core
