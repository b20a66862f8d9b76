#include <cstdint>
#include <limits>

#include "larkspire/core/unicode.hpp"
#include "larkspire/core/url.hpp"
#include "url_internal.hpp"

namespace larkspire::core {

namespace {

bool is_ascii_alpha(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool is_scheme_char(char c) {
  return is_ascii_alpha(c) || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

bool is_special_scheme(std::string_view scheme) {
  return scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" ||
         scheme == "ftp" || scheme == "file";
}

// Well-formed, without leading and trailing C0 controls and spaces, without tabs and newlines.
SecretString prepare_input(std::string_view raw) {
  std::size_t begin = 0;
  std::size_t end = raw.size();
  while (begin < end && static_cast<unsigned char>(raw[begin]) <= 0x20) ++begin;
  while (end > begin && static_cast<unsigned char>(raw[end - 1]) <= 0x20) --end;
  const std::string_view trimmed = raw.substr(begin, end - begin);
  SecretString cleaned;
  cleaned.reserve(trimmed.size());
  for (char c : trimmed) {
    if (c != '\t' && c != '\n' && c != '\r') cleaned.push_back(c);
  }
  return to_well_formed_secret(std::move(cleaned));
}

// The length of the leading part of `text` that ends before one of `stops` (or the end).
std::size_t span_until(std::string_view text, std::string_view stops) {
  const std::size_t at = text.find_first_of(stops);
  return at == std::string_view::npos ? text.size() : at;
}

// The authority of a URL with "//": credentials, host and port. Gives the host.
Result<std::string, UrlError> parse_authority(std::string_view authority, bool special) {
  std::string_view host_and_port = authority;
  if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) {
    host_and_port = authority.substr(at + 1);
    if (host_and_port.empty()) return fail(UrlError::EmptyHost);
  }
  // The host ends at the first ":" outside brackets.
  std::size_t host_end = host_and_port.size();
  bool inside_brackets = false;
  for (std::size_t i = 0; i < host_and_port.size(); ++i) {
    const char c = host_and_port[i];
    if (c == '[') inside_brackets = true;
    if (c == ']') inside_brackets = false;
    if (c == ':' && !inside_brackets) {
      host_end = i;
      break;
    }
  }
  const std::string_view host_text = host_and_port.substr(0, host_end);
  const bool has_port = host_end < host_and_port.size();
  if (host_text.empty() && (has_port || special)) return fail(UrlError::EmptyHost);
  auto host = parse_url_host(host_text, !special);
  if (!host) return host;
  if (has_port) {
    std::uint32_t port = 0;
    for (char c : host_and_port.substr(host_end + 1)) {
      if (c < '0' || c > '9') return fail(UrlError::InvalidPort);
      port = port * 10 + static_cast<std::uint32_t>(c - '0');
      if (port > std::numeric_limits<std::uint16_t>::max()) return fail(UrlError::InvalidPort);
    }
  }
  return host;
}

bool is_windows_drive_letter(std::string_view text) {
  return text.size() == 2 && is_ascii_alpha(text[0]) && (text[1] == ':' || text[1] == '|');
}

// The host part of a file URL after "file://"; "localhost" and drive letters leave it empty.
Result<std::string, UrlError> parse_file_host(std::string_view text) {
  if (text.empty() || is_windows_drive_letter(text)) return std::string();
  auto host = parse_url_host(text, false);
  if (host && *host == "localhost") return std::string();
  return host;
}

void append_query_encoded(SecretString& out, std::string_view query, bool special) {
  for (char c : query) {
    const auto byte = static_cast<unsigned char>(c);
    const bool encode = byte <= 0x20 || byte > 0x7E || c == '"' || c == '#' || c == '<' ||
                        c == '>' || (special && c == '\'');
    if (encode) {
      append_percent_encoded(out, byte);
    } else {
      out.push_back(c);
    }
  }
}

}  // namespace

const char* url_error_text(UrlError error) {
  switch (error) {
    case UrlError::EmptyHost:
      return "empty host";
    case UrlError::InvalidInternationalDomainName:
      return "invalid international domain name";
    case UrlError::InvalidPort:
      return "invalid port number";
    case UrlError::InvalidIpv4Address:
      return "invalid IPv4 address";
    case UrlError::InvalidIpv6Address:
      return "invalid IPv6 address";
    case UrlError::InvalidDomainCharacter:
      return "invalid domain character";
    case UrlError::RelativeUrlWithoutBase:
      return "relative URL without a base";
    case UrlError::TooLong:
      return "URLs more than 4 GB are not supported";
  }
  return "";
}

Result<Url, UrlError> parse_url(std::string_view raw) {
  if (raw.size() > std::numeric_limits<std::uint32_t>::max()) return fail(UrlError::TooLong);
  const SecretString input = prepare_input(raw);
  const std::string_view text = input;

  // Without a base URL, anything but "scheme:" is refused.
  if (text.empty() || !is_ascii_alpha(text[0])) return fail(UrlError::RelativeUrlWithoutBase);
  std::size_t colon = 1;
  while (colon < text.size() && is_scheme_char(text[colon])) ++colon;
  if (colon == text.size() || text[colon] != ':') return fail(UrlError::RelativeUrlWithoutBase);

  Url url;
  url.scheme = to_lower_ascii(text.substr(0, colon));
  const bool special = is_special_scheme(url.scheme);
  std::string_view rest = text.substr(colon + 1);

  if (url.scheme == "file") {
    url.host = std::string();
    if (rest.size() >= 2 && (rest[0] == '/' || rest[0] == '\\') &&
        (rest[1] == '/' || rest[1] == '\\')) {
      rest.remove_prefix(2);
      const std::size_t host_end = span_until(rest, "/\\?#");
      auto host = LARKSPIRE_TRY(parse_file_host(rest.substr(0, host_end)));
      url.host = std::move(host);
      rest.remove_prefix(host_end);
    }
  } else if (special || rest.substr(0, 2) == "//") {
    // Special schemes take any number of slashes and backslashes before the authority.
    const std::size_t slashes = special ? rest.find_first_not_of("/\\") : 2;
    rest.remove_prefix(slashes == std::string_view::npos ? rest.size() : slashes);
    const std::size_t authority_end = span_until(rest, special ? "/\\?#" : "/?#");
    auto host = LARKSPIRE_TRY(parse_authority(rest.substr(0, authority_end), special));
    url.host = std::move(host);
    rest.remove_prefix(authority_end);
  }

  // The path runs to the first "?" or "#"; the query from "?" to "#".
  const std::size_t path_end = span_until(rest, "?#");
  if (path_end < rest.size() && rest[path_end] == '?') {
    const std::string_view query_and_fragment = rest.substr(path_end + 1);
    const std::string_view query =
        query_and_fragment.substr(0, span_until(query_and_fragment, "#"));
    SecretString encoded;
    encoded.reserve(query.size() * 3);
    append_query_encoded(encoded, query, special);
    url.query = std::move(encoded);
  }
  return url;
}

}  // namespace larkspire::core
