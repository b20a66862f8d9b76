#pragma once
// The text conversions of the Linux layer (platform/utf16.hpp holds them).

#include "larkspire/desktop/platform/utf16.hpp"

namespace larkspire::desktop::platform::linux {

// Appends the code point's UTF-8 bytes.
using platform::append_utf8;

}  // namespace larkspire::desktop::platform::linux
