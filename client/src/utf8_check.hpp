#pragma once

#include <string>
#include <string_view>

#include "larkspire/core/result.hpp"

namespace larkspire::client {

// Ok for valid UTF-8; otherwise the decoder's message, e.g.
// "invalid utf-8 sequence of 1 bytes from index 3" or "incomplete utf-8 byte sequence from index
// 5".
core::Result<core::Ok, std::string> check_utf8(std::string_view text);

}  // namespace larkspire::client
