#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace larkspire::client {

// None for valid UTF-8; otherwise the decoder's message, e.g.
// "invalid utf-8 sequence of 1 bytes from index 3" or "incomplete utf-8 byte sequence from index
// 5".
std::optional<std::string> utf8_error(std::string_view text);

}  // namespace larkspire::client
