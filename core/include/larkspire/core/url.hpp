#pragma once
// Absolute URLs as the WHATWG URL Standard parses them (no base URL), and its
// application/x-www-form-urlencoded query pairs. The parser checks the whole URL and keeps the
// parts the core reads; path, credentials, port and fragment are checked but not kept. The query
// may carry secrets, so it is kept in secret storage.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "larkspire/core/result.hpp"
#include "larkspire/core/secret.hpp"

namespace larkspire::core {

struct Url {
  std::string scheme;                 // lower-case, without ":"
  std::optional<std::string> host;    // serialised: ASCII domain, IPv4, [IPv6] or opaque host
  std::optional<SecretString> query;  // without "?", percent-encoded as the standard does
};

// The parser's refusals.
enum class UrlError {
  EmptyHost,
  InvalidInternationalDomainName,
  InvalidPort,
  InvalidIpv4Address,
  InvalidIpv6Address,
  InvalidDomainCharacter,
  RelativeUrlWithoutBase,
  TooLong,
};

// "empty host", "invalid port number", "relative URL without a base", ...
const char* url_error_text(UrlError error);

// Ill-formed UTF-8 in the input counts as U+FFFD.
Result<Url, UrlError> parse_url(std::string_view input);

// Every "%" with two hexadecimal digits becomes that byte; any other "%" stays.
SecretString percent_decode(std::string_view text);

struct FormPair {
  SecretString name;
  SecretString value;
};

// The pairs in order: split at "&" (empty pieces skipped), then at the first "="; "+" becomes a
// space, escapes are decoded, and byte sequences that are not UTF-8 become U+FFFD.
std::vector<FormPair> parse_form_urlencoded(std::string_view query);

}  // namespace larkspire::core
