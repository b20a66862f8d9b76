#pragma once

#include <array>

#include "larkspire/client/text_decoding.hpp"

namespace larkspire::client {

// Code points of the bytes 0x80 to 0xFF; U+FFFD where a byte has none.
using SingleByteIndex = std::array<char16_t, 128>;

// The index of a single-byte encoding; null for the others.
const SingleByteIndex* single_byte_index(Encoding encoding);

}  // namespace larkspire::client
