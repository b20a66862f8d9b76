#include "utf8_check.hpp"

#include "larkspire/core/unicode.hpp"

namespace larkspire::client {

core::Result<core::Ok, std::string> check_utf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const core::Utf8Char c = core::utf8_char_at(text, i);
    if (c.well_formed) {
      i += c.length;
      continue;
    }
    // The maximal subpart is the valid beginning of a sequence; when it runs to the end of the
    // text, the text was cut short inside that sequence.
    const auto lead = static_cast<unsigned char>(text[i]);
    if (lead >= 0xC2 && lead <= 0xF4 && i + c.length == text.size()) {
      return core::fail("incomplete utf-8 byte sequence from index " + std::to_string(i));
    }
    return core::fail("invalid utf-8 sequence of " + std::to_string(c.length) +
                      " bytes from index " + std::to_string(i));
  }
  return core::Ok{};
}

}  // namespace larkspire::client
