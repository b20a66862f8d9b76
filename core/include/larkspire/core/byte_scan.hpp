#pragma once
// The scan that JSON strings need, many bytes at a time: where the next byte stands that a
// reader or writer must look at (a control character, a quote, a backslash, and for the reader
// also any byte from 0x80). Sixteen bytes per step with SSE2, eight without.

#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace larkspire::core::detail {

inline constexpr std::uint64_t kEveryByte = 0x0101010101010101;
inline constexpr std::uint64_t kHighBits = 0x8080808080808080;

inline std::uint64_t load_word(const char* bytes) {
  std::uint64_t word;
  std::memcpy(&word, bytes, sizeof word);
  return word;
}

// Non-zero when a byte of `word` is zero. Like the others, exact for the word as a whole; the
// bits set do not tell which byte it was.
inline std::uint64_t any_zero_byte(std::uint64_t word) {
  return (word - kEveryByte) & ~word & kHighBits;
}
inline std::uint64_t any_byte_equal(std::uint64_t word, unsigned char byte) {
  return any_zero_byte(word ^ (kEveryByte * byte));
}
inline std::uint64_t any_control_byte(std::uint64_t word) {
  return (word - kEveryByte * 0x20) & ~word & kHighBits;
}

template <bool kNonAscii>
bool is_json_special(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte < 0x20 || byte == '"' || byte == '\\' || (kNonAscii && byte >= 0x80);
}

// The index of the first special byte in [at, end) of `text`, or `end` when there is none. With
// kNonAscii, bytes from 0x80 count as special too.
template <bool kNonAscii>
std::size_t find_json_special(const char* text, std::size_t at, std::size_t end) {
#if defined(__SSE2__)
  const __m128i highest_control = _mm_set1_epi8(0x1F);
  const __m128i quote = _mm_set1_epi8('"');
  const __m128i backslash = _mm_set1_epi8('\\');
  while (end - at >= 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + at));
    const __m128i control = _mm_cmpeq_epi8(_mm_max_epu8(bytes, highest_control), highest_control);
    const __m128i special = _mm_or_si128(
        control, _mm_or_si128(_mm_cmpeq_epi8(bytes, quote), _mm_cmpeq_epi8(bytes, backslash)));
    // movemask takes each byte's top bit: set in `special` for a hit, in `bytes` from 0x80 on.
    unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(special));
    if (kNonAscii) mask |= static_cast<unsigned>(_mm_movemask_epi8(bytes));
    if (mask != 0) return at + static_cast<std::size_t>(__builtin_ctz(mask));
    at += 16;
  }
#endif
  while (end - at >= 8) {
    const std::uint64_t word = load_word(text + at);
    const std::uint64_t special = any_control_byte(word) | any_byte_equal(word, '"') |
                                  any_byte_equal(word, '\\') | (kNonAscii ? word & kHighBits : 0);
    if (special != 0) break;
    at += 8;
  }
  while (at < end && !is_json_special<kNonAscii>(text[at])) ++at;
  return at;
}

}  // namespace larkspire::core::detail
