#pragma once

#include <string>
#include <string_view>

#include "larkspire/client/text_decoding.hpp"

namespace larkspire::client {

// The CJK encodings through ICU's converters, appended to `out` as UTF-8.
void decode_with_icu(std::string_view bytes, Encoding encoding, std::string& out);

}  // namespace larkspire::client
