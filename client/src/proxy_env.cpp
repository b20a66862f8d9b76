#include "larkspire/client/proxy_env.hpp"

#ifdef _WIN32
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#endif

#include <array>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "ascii.hpp"

namespace larkspire::client {

namespace {

std::optional<std::string_view> env_value(const EnvLookup& env, const char* name) {
  const char* value = env(name);
  if (value == nullptr || *value == '\0') return std::nullopt;
  return std::string_view(value);
}

// The first of the two names that is set.
std::optional<std::string_view> env_pair(const EnvLookup& env, const char* upper,
                                         const char* lower) {
  if (auto value = env_value(env, upper)) return value;
  return env_value(env, lower);
}

struct IpAddress {
  int family = 0;  // AF_INET or AF_INET6
  std::array<unsigned char, 16> bytes{};
};

std::optional<IpAddress> parse_ip(std::string_view text) {
  if (text.size() >= 64) return std::nullopt;
  char buffer[64];
  std::memcpy(buffer, text.data(), text.size());
  buffer[text.size()] = '\0';
  IpAddress address;
  if (inet_pton(AF_INET, buffer, address.bytes.data()) == 1) {
    address.family = AF_INET;
    return address;
  }
  if (inet_pton(AF_INET6, buffer, address.bytes.data()) == 1) {
    address.family = AF_INET6;
    return address;
  }
  return std::nullopt;
}

// An address or a CIDR range ("10.0.0.0/8"); a range without bits is the address alone.
bool ip_token_matches(std::string_view token, const IpAddress& host) {
  unsigned bits = host.family == AF_INET ? 32 : 128;
  std::string_view address_text = token;
  if (auto slash = token.find('/'); slash != std::string_view::npos) {
    address_text = token.substr(0, slash);
    std::string_view bits_text = token.substr(slash + 1);
    if (bits_text.empty() || bits_text.size() > 3) return false;
    unsigned parsed = 0;
    for (char c : bits_text) {
      if (c < '0' || c > '9') return false;
      parsed = parsed * 10 + static_cast<unsigned>(c - '0');
    }
    if (parsed > bits) return false;
    bits = parsed;
  }
  if (address_text.size() >= 2 && address_text.front() == '[' && address_text.back() == ']') {
    address_text = address_text.substr(1, address_text.size() - 2);
  }
  auto network = parse_ip(address_text);
  if (!network || network->family != host.family) return false;
  unsigned whole = bits / 8;
  if (std::memcmp(network->bytes.data(), host.bytes.data(), whole) != 0) return false;
  unsigned rest = bits % 8;
  if (rest == 0) return true;
  auto mask = static_cast<unsigned char>(0xFF << (8 - rest));
  return (network->bytes[whole] & mask) == (host.bytes[whole] & mask);
}

bool name_token_matches(std::string_view token, std::string_view host) {
  if (!token.empty() && token.front() == '.') token.remove_prefix(1);
  if (!token.empty() && token.back() == '.') token.remove_suffix(1);
  if (token.empty()) return false;
  if (token.size() == host.size()) return ascii_iequals(token, host);
  if (token.size() > host.size()) return false;
  std::size_t start = host.size() - token.size();
  return host[start - 1] == '.' && ascii_iequals(host.substr(start), token);
}

bool is_separator(char c) {
  return c == ',' || c == ' ' || c == '\t';
}

}  // namespace

EnvLookup process_environment() {
  return [](const char* name) -> const char* { return std::getenv(name); };
}

bool no_proxy_matches(std::string_view no_proxy, std::string_view host) {
  if (trim_ascii_blanks(no_proxy) == "*") return true;
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
    host = host.substr(1, host.size() - 2);
  }
  if (!host.empty() && host.back() == '.') host.remove_suffix(1);
  std::optional<IpAddress> host_ip = parse_ip(host);

  std::size_t pos = 0;
  while (pos < no_proxy.size()) {
    while (pos < no_proxy.size() && is_separator(no_proxy[pos])) ++pos;
    std::size_t end = pos;
    while (end < no_proxy.size() && !is_separator(no_proxy[end])) ++end;
    std::string_view token = no_proxy.substr(pos, end - pos);
    pos = end;
    if (token.empty()) continue;
    bool match = host_ip ? ip_token_matches(token, *host_ip) : name_token_matches(token, host);
    if (match) return true;
  }
  return false;
}

std::string proxy_for(std::string_view scheme, std::string_view host, const EnvLookup& env) {
  if (auto no_proxy = env_pair(env, "NO_PROXY", "no_proxy")) {
    if (no_proxy_matches(*no_proxy, host)) return {};
  }
  std::optional<std::string_view> proxy;
  if (ascii_iequals(scheme, "https")) {
    proxy = env_pair(env, "HTTPS_PROXY", "https_proxy");
  } else if (env("REQUEST_METHOD") == nullptr) {
    // Under CGI, HTTP_PROXY can come from a request's "Proxy:" header: it is not trusted there.
    // REQUEST_METHOD counts as set even when it is empty.
    proxy = env_pair(env, "HTTP_PROXY", "http_proxy");
  }
  if (!proxy) proxy = env_pair(env, "ALL_PROXY", "all_proxy");
  return proxy ? std::string(*proxy) : std::string();
}

}  // namespace larkspire::client
