#pragma once
// Which proxy a request takes, from the environment alone: HTTP_PROXY / http_proxy for http URLs
// (not while REQUEST_METHOD is set, even to an empty value), HTTPS_PROXY / https_proxy for https
// URLs, then ALL_PROXY / all_proxy; NO_PROXY / no_proxy lists the hosts that go direct. The
// upper-case name is read first; an empty proxy value counts as unset.

#include <functional>
#include <string>
#include <string_view>

namespace larkspire::client {

// Returns the variable's value or null; std::getenv by default.
using EnvLookup = std::function<const char*(const char*)>;

EnvLookup process_environment();

// The proxy URL for a request to `host` over `scheme` ("http" or "https"), or "" for none.
std::string proxy_for(std::string_view scheme, std::string_view host, const EnvLookup& env);

// Whether `host` is exempt by a NO_PROXY value: "*" exempts every host; otherwise a list of
// names, IP addresses and CIDR ranges separated by commas or blanks. A name matches itself and
// its subdomains, with or without a leading "."; letter case is ignored.
bool no_proxy_matches(std::string_view no_proxy, std::string_view host);

}  // namespace larkspire::client
