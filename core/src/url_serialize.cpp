// A parsed URL written back as text.

#include "larkspire/core/url.hpp"

namespace larkspire::core {

SecretString serialize_url(const Url& url) {
  const std::string port = url.port ? std::to_string(*url.port) : std::string();
  SecretString out;
  // Reserved whole: the text holds the credentials and the query.
  out.reserve(url.scheme.size() + url.username.size() + url.password.size() +
              url.host.value_or("").size() + port.size() + url.path.size() +
              (url.query ? url.query->size() : 0) + (url.fragment ? url.fragment->size() : 0) + 12);
  out.append(url.scheme).append(":");
  if (url.host) {
    out.append("//");
    if (!url.username.empty() || !url.password.empty()) {
      out.append(url.username);
      if (!url.password.empty()) out.append(":").append(url.password);
      out.append("@");
    }
    out.append(*url.host);
    if (url.port) out.append(":").append(port);
  } else if (url.path.starts_with("//")) {
    // Without it, the path's empty first segment would read as a host.
    out.append("/.");
  }
  out.append(url.path);
  if (url.query) out.append("?").append(*url.query);
  if (url.fragment) out.append("#").append(*url.fragment);
  return out;
}

}  // namespace larkspire::core
