#pragma once
// Unsigned decimal numbers as users write them in URIs and templates.

#include <limits>
#include <optional>
#include <string_view>

namespace larkspire::core {

// An optional "+", then one or more ASCII digits and nothing else, within the type's range.
template <typename Unsigned>
std::optional<Unsigned> parse_unsigned_decimal(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  Unsigned value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto digit = static_cast<Unsigned>(c - '0');
    if (value > (std::numeric_limits<Unsigned>::max() - digit) / 10) return std::nullopt;
    value = static_cast<Unsigned>(value * 10 + digit);
  }
  return value;
}

}  // namespace larkspire::core
