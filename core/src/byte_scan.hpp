#pragma once
// Eight bytes at a time: whether a word holds a byte of a kind, so that scans over JSON texts
// can skip plain runs without a look at each byte.

#include <cstdint>
#include <cstring>

namespace larkspire::core::detail {

inline constexpr std::uint64_t kEveryByte = 0x0101010101010101;
inline constexpr std::uint64_t kHighBits = 0x8080808080808080;

// Non-zero when a byte of `word` is zero.
inline std::uint64_t any_zero_byte(std::uint64_t word) {
  return (word - kEveryByte) & ~word & kHighBits;
}
// Non-zero when a byte of `word` equals `byte`.
inline std::uint64_t any_byte_equal(std::uint64_t word, unsigned char byte) {
  return any_zero_byte(word ^ (kEveryByte * byte));
}
// Non-zero when a byte of `word` is below 0x20. Like the others, exact for the word as a whole:
// which bits are set says nothing about which byte it was.
inline std::uint64_t any_control_byte(std::uint64_t word) {
  return (word - kEveryByte * 0x20) & ~word & kHighBits;
}
// Non-zero when a byte of `word` is a control character, a quote or a backslash.
inline std::uint64_t any_json_special(std::uint64_t word) {
  return any_control_byte(word) | any_byte_equal(word, '"') | any_byte_equal(word, '\\');
}

inline std::uint64_t load_word(const char* bytes) {
  std::uint64_t word;
  std::memcpy(&word, bytes, sizeof word);
  return word;
}

}  // namespace larkspire::core::detail
