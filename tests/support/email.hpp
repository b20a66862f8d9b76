#pragma once
// How the server normalises an e-mail address wherever it receives one.

#include <optional>
#include <string>
#include <string_view>

namespace larkspire::testing {

// Unicode White_Space trimmed at both ends, then full Unicode lower-casing (root locale, with
// Final_Sigma). nullopt for text that is not valid UTF-8.
std::optional<std::string> normalize_email(std::string_view text);

}  // namespace larkspire::testing
