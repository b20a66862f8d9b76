#include "redirect.hpp"

#include "curl_url.hpp"

namespace larkspire::client {

bool is_redirect(unsigned status, std::optional<std::string_view> location) {
  bool redirect_status =
      status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
  return redirect_status && location && !location->empty();
}

core::Result<RedirectStep, std::string> redirect_step(HttpMethod method,
                                                      std::string_view current_url, unsigned status,
                                                      std::string_view location,
                                                      bool same_origin_only) {
  auto current = parse_http_url(current_url);
  if (!current) return core::fail("error following redirect: " + current.error());
  auto next = resolve_http_url(*current, location);
  if (!next) return core::fail("error following redirect: " + next.error());
  // The token and the sign-in body never travel in the clear.
  if (current->scheme == "https" && next->scheme == "http") {
    return core::fail(std::string("error following redirect: https to http refused"));
  }
  const bool cross_origin = !current->same_origin(*next);
  if (cross_origin && same_origin_only) {
    return core::fail(std::string("error following redirect: another origin refused"));
  }
  RedirectStep step{method, std::move(next->text), false, cross_origin};
  if (status == 301 || status == 302 || status == 303) {
    step.method = HttpMethod::Get;
    step.drop_body = true;
  }
  return step;
}

}  // namespace larkspire::client
