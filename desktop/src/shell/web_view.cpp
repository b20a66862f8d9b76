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

WebResource resource_for_request(const WebViewSettings& settings,
                                 const std::optional<std::string>& url) {
  if (!url) return failed_resource();
  const std::optional<std::string> path = path_in_origin(settings.origin, *url);
  if (!path || !settings.serve)
    return WebResource{404, "text/plain; charset=utf-8", "not found", {}};
  try {
    return settings.serve(*path);
  } catch (...) {
    return failed_resource();
  }
}

WebResource failed_resource() {
  return WebResource{500, "", "", {}};
}

bool answer_locally(const WebResource& resource,
                    const std::function<bool(const WebResource&)>& respond) {
  if (respond(resource)) return true;
  return respond(failed_resource());
}

}  // namespace larkspire::desktop
