#include "support/server_records.hpp"

#include <algorithm>

#include "support/wire_formats.hpp"

namespace larkspire::testing {

std::optional<std::string> LoggedRequest::header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (equals_ignoring_case(key, name)) return value;
  }
  return std::nullopt;
}

std::size_t LoggedRequest::header_count(std::string_view name) const {
  return static_cast<std::size_t>(
      std::count_if(headers.begin(), headers.end(),
                    [&](const auto& entry) { return equals_ignoring_case(entry.first, name); }));
}

}  // namespace larkspire::testing
