#pragma once
// UTF-16 as the Windows-shaped interfaces hand it over, turned into the UTF-8 that Linux takes.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace larkspire::desktop::platform::linux {

// Little-endian UTF-16 bytes up to the first zero unit (or the end) as UTF-8; an unpaired
// surrogate becomes U+FFFD. The result's room is reserved up front, so that no partial copy of
// a secret is left behind by growing.
std::string utf16le_to_utf8(std::span<const std::uint8_t> bytes);
std::string utf16_to_utf8(std::u16string_view text);
// UTF-8 as UTF-16; a malformed sequence becomes U+FFFD.
std::u16string utf8_to_utf16(std::string_view text);

}  // namespace larkspire::desktop::platform::linux
