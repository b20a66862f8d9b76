#pragma once
// The rules by which a redirect answer leads to the next request of the chain.

#include <string>
#include <string_view>

#include "larkspire/client/http_transport.hpp"
#include "larkspire/core/result.hpp"

namespace larkspire::client {

// Whether the answer redirects: 301, 302, 303, 307 or 308 with a non-empty Location.
bool is_redirect(unsigned status, std::optional<std::string_view> location);

struct RedirectStep {
  HttpMethod method;
  std::string url;                // absolute
  bool drop_body = false;         // 301, 302 and 303 turn into a GET without body
  bool drop_credentials = false;  // another scheme, host or port
};

// The next request after a redirect from `current_url` (absolute http or https). Fails for a
// Location that does not resolve to an http or https URL, for a step from https to http, and,
// when `same_origin_only`, for a step to another scheme, host or port.
core::Result<RedirectStep, std::string> redirect_step(HttpMethod method,
                                                      std::string_view current_url, unsigned status,
                                                      std::string_view location,
                                                      bool same_origin_only = false);

}  // namespace larkspire::client
