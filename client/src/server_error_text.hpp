#pragma once
// The message of a server error as the page shows it, kept short whatever the server sent.

#include <cstddef>
#include <string>
#include <string_view>

namespace larkspire::client {

inline constexpr std::size_t kServerErrorChars = 1000;

// The first kServerErrorChars code points of the UTF-8 `text`, followed by "…" when it has
// more; never cut inside a character.
std::string bounded_server_error(std::string_view text);

}  // namespace larkspire::client
