#include "utf8_check.hpp"

#include <cstdint>

namespace larkspire::client {
namespace {

// Length of the valid prefix of a sequence starting at i that is cut short or broken, as the
// number of bytes examined before it went wrong (at least 1).
struct Scan {
  bool ok;
  bool incomplete;
  std::size_t length;
};

Scan scan_sequence(std::string_view s, std::size_t i) {
  auto byte = [&](std::size_t k) { return static_cast<std::uint8_t>(s[k]); };
  std::uint8_t lead = byte(i);
  if (lead < 0x80) return {true, false, 1};
  std::size_t need;
  std::uint8_t lo = 0x80, hi = 0xBF;  // allowed range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    need = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    need = 3;
    if (lead == 0xE0) lo = 0xA0;  // no overlong forms
    if (lead == 0xED) hi = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    need = 4;
    if (lead == 0xF0) lo = 0x90;
    if (lead == 0xF4) hi = 0x8F;  // nothing above U+10FFFF
  } else {
    return {false, false, 1};
  }
  for (std::size_t k = 1; k < need; ++k) {
    if (i + k >= s.size()) return {false, true, k};
    std::uint8_t b = byte(i + k);
    std::uint8_t min = k == 1 ? lo : 0x80, max = k == 1 ? hi : 0xBF;
    if (b < min || b > max) return {false, false, k};
  }
  return {true, false, need};
}

}  // namespace

core::Result<core::Ok, std::string> check_utf8(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    Scan scan = scan_sequence(text, i);
    if (scan.ok) {
      i += scan.length;
      continue;
    }
    if (scan.incomplete) {
      return core::fail("incomplete utf-8 byte sequence from index " + std::to_string(i));
    }
    return core::fail("invalid utf-8 sequence of " + std::to_string(scan.length) +
                      " bytes from index " + std::to_string(i));
  }
  return core::Ok{};
}

}  // namespace larkspire::client
