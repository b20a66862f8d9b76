#pragma once
// UTF-16 bytes as the Windows-shaped interfaces hand secrets over, turned into the UTF-8 that
// Linux takes (platform/utf16.hpp converts the texts that are not secret).

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "larkspire/desktop/platform/utf16.hpp"

namespace larkspire::desktop::platform::linux {

// Little-endian UTF-16 bytes up to the first zero unit (or the end) as UTF-8; an unpaired
// surrogate becomes U+FFFD. The result's room is reserved up front, so that no partial copy of
// a secret is left behind by growing.
std::string utf16le_to_utf8(std::span<const std::uint8_t> bytes);
// Appends the code point's UTF-8 bytes.
using platform::append_utf8;

}  // namespace larkspire::desktop::platform::linux
