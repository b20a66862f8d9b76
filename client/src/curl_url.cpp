#include "curl_url.hpp"

#include <curl/curl.h>

#include <memory>

#include "ascii.hpp"
#include "larkspire/client/curl_memory.hpp"
#include "larkspire/core/unicode.hpp"
#include "larkspire/core/url.hpp"

namespace larkspire::client {

namespace {

struct UrlDeleter {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
using UrlHandle = std::unique_ptr<CURLU, UrlDeleter>;

UrlHandle new_url() {
  curl_global_setup();  // before curl allocates anything
  return UrlHandle(curl_url());
}

std::string url_error(CURLUcode code) {
  return std::string("invalid URL: ") + curl_url_strerror(code);
}

core::Result<std::string, std::string> get_part(CURLU* url, CURLUPart part, unsigned flags) {
  char* value = nullptr;
  CURLUcode code = curl_url_get(url, part, &value, flags);
  if (code != CURLUE_OK) return core::fail(url_error(code));
  std::string out(value);
  curl_free(value);
  return out;
}

core::Result<ParsedUrl, std::string> read_parts(CURLU* url) {
  ParsedUrl parsed;
  auto scheme = LARKSPIRE_TRY(get_part(url, CURLUPART_SCHEME, 0));
  parsed.scheme = core::to_lower_ascii(scheme);
  if (parsed.scheme != "http" && parsed.scheme != "https") {
    return core::fail(std::string("invalid URL: unsupported scheme"));
  }
  auto host = LARKSPIRE_TRY(get_part(url, CURLUPART_HOST, 0));
  parsed.host = std::move(host);
  auto port = LARKSPIRE_TRY(get_part(url, CURLUPART_PORT, CURLU_DEFAULT_PORT));
  parsed.port = std::move(port);
  auto text = LARKSPIRE_TRY(get_part(url, CURLUPART_URL, 0));
  parsed.text = std::move(text);
  return parsed;
}

// The URL as curl's URL API reads it: the texts of its refusals are the ones callers have always
// been shown.
core::Result<ParsedUrl, std::string> parse_with_curl(std::string_view url) {
  UrlHandle handle = new_url();
  if (!handle) return core::fail(std::string("invalid URL: out of memory"));
  // Without a scheme curl_url refuses the text: it guesses "http" only when asked to.
  CURLUcode code =
      curl_url_set(handle.get(), CURLUPART_URL, std::string(url).c_str(), CURLU_NON_SUPPORT_SCHEME);
  if (code != CURLUE_OK) return core::fail(url_error(code));
  return read_parts(handle.get());
}

}  // namespace

bool ParsedUrl::same_origin(const ParsedUrl& other) const {
  return scheme == other.scheme && ascii_iequals(host, other.host) && port == other.port;
}

core::Result<ParsedUrl, std::string> parse_http_url(std::string_view url) {
  auto parsed = core::parse_url(url);
  if (parsed && (parsed->scheme == "http" || parsed->scheme == "https")) {
    ParsedUrl out;
    out.text = std::string(core::serialize_url(*parsed));
    out.scheme = parsed->scheme;
    out.host = parsed->host.value_or("");
    out.port = std::to_string(parsed->port.value_or(parsed->scheme == "https" ? 443 : 80));
    return out;
  }
  LARKSPIRE_TRY(parse_with_curl(url));
  if (!parsed)
    return core::fail("invalid URL: " + std::string(core::url_error_text(parsed.error())));
  return core::fail(std::string("invalid URL: unsupported scheme"));
}

core::Result<ParsedUrl, std::string> resolve_http_url(const ParsedUrl& base,
                                                      std::string_view location) {
  UrlHandle handle = new_url();
  if (!handle) return core::fail(std::string("invalid URL: out of memory"));
  CURLUcode code = curl_url_set(handle.get(), CURLUPART_URL, base.text.c_str(), 0);
  if (code != CURLUE_OK) return core::fail(url_error(code));
  // As curl does for its own redirects: blanks and other unsafe bytes are percent-encoded.
  code = curl_url_set(handle.get(), CURLUPART_URL, std::string(location).c_str(),
                      CURLU_NON_SUPPORT_SCHEME | CURLU_URLENCODE | CURLU_ALLOW_SPACE);
  if (code != CURLUE_OK) return core::fail(url_error(code));
  auto resolved = LARKSPIRE_TRY(get_part(handle.get(), CURLUPART_URL, 0));
  return parse_http_url(resolved);
}

}  // namespace larkspire::client
