#pragma once
// The core's UTF-8 and UTF-16 converters under the names the platform code uses.

#include <cstdint>
#include <string>
#include <string_view>

#include "larkspire/core/unicode.hpp"

namespace larkspire::desktop::platform {

using core::for_each_utf16_unit;

inline std::u16string to_utf16(std::string_view text) {
  return core::utf8_to_utf16(text);
}

inline std::string to_utf8(std::u16string_view text) {
  return core::utf16_to_utf8(text);
}

// Appends the UTF-8 form of count UTF-16 units, the i-th read by unit(i).
template <typename UnitAt>
void append_utf16_as_utf8(std::string& out, std::size_t count, UnitAt unit) {
  core::Utf16ToUtf8 decoder(out);
  for (std::size_t i = 0; i < count; ++i) decoder.add(static_cast<char16_t>(unit(i)));
  decoder.finish();
}

}  // namespace larkspire::desktop::platform
