#include "larkspire/desktop/shell/web_view.hpp"

namespace larkspire::desktop {

std::optional<std::string> path_in_origin(std::string_view origin, std::string_view url) {
  if (origin.empty() || url.substr(0, origin.size()) != origin) return std::nullopt;
  std::string_view rest = url.substr(origin.size());
  // "https://app.localhost.example/" or "https://app.localhost@example/" is another origin.
  if (!rest.empty() && rest.front() != '/' && rest.front() != '?' && rest.front() != '#') {
    return std::nullopt;
  }
  rest = rest.substr(0, rest.find_first_of("?#"));
  if (rest.empty()) return std::string("/");
  return std::string(rest);
}

}  // namespace larkspire::desktop
