// The charset parameter of a Content-Type value, by the WHATWG MIME Sniffing Standard's
// "parse a MIME type".

#include "larkspire/client/text_decoding.hpp"
#include "larkspire/core/unicode.hpp"

namespace larkspire::client {

namespace {

bool is_http_white_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool is_token_char(char c) {
  if (c >= '0' && c <= '9') return true;
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return true;
  for (char allowed : std::string_view("!#$%&'*+-.^_`|~")) {
    if (c == allowed) return true;
  }
  return false;
}

bool is_token(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text) {
    if (!is_token_char(c)) return false;
  }
  return true;
}

std::string_view trim_http_white_space(std::string_view text) {
  while (!text.empty() && is_http_white_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_http_white_space(text.back())) text.remove_suffix(1);
  return text;
}

// Reads a quoted string that starts at text[pos] == '"', leaving pos after the closing quote.
std::string collect_quoted(std::string_view text, std::size_t& pos) {
  std::string value;
  ++pos;
  while (pos < text.size()) {
    char c = text[pos++];
    if (c == '"') break;
    if (c == '\\') {
      if (pos >= text.size()) {
        value += '\\';
        break;
      }
      value += text[pos++];
      continue;
    }
    value += c;
  }
  return value;
}

}  // namespace

std::optional<std::string> charset_parameter(std::string_view content_type) {
  for (char c : content_type) {
    if (!(c == '\t' || (c >= 0x20 && c <= 0x7E))) return std::nullopt;
  }
  std::string_view text = trim_http_white_space(content_type);
  auto slash = text.find('/');
  if (slash == std::string_view::npos || !is_token(text.substr(0, slash))) return std::nullopt;
  std::size_t pos = slash + 1;
  auto semicolon = text.find(';', pos);
  std::string_view subtype =
      text.substr(pos, semicolon == std::string_view::npos ? text.npos : semicolon - pos);
  while (!subtype.empty() && is_http_white_space(subtype.back())) subtype.remove_suffix(1);
  if (!is_token(subtype)) return std::nullopt;
  if (semicolon == std::string_view::npos) return std::nullopt;
  pos = semicolon;

  // The first well-formed "charset" parameter wins; later ones are ignored.
  while (pos < text.size()) {
    ++pos;  // past ';'
    while (pos < text.size() && is_http_white_space(text[pos])) ++pos;
    std::size_t name_start = pos;
    while (pos < text.size() && text[pos] != ';' && text[pos] != '=') ++pos;
    std::string name = core::to_lower_ascii(text.substr(name_start, pos - name_start));
    if (pos >= text.size()) break;
    if (text[pos] == ';') continue;
    ++pos;  // past '='
    if (pos >= text.size()) break;
    std::string value;
    if (text[pos] == '"') {
      value = collect_quoted(text, pos);
      while (pos < text.size() && text[pos] != ';') ++pos;
    } else {
      std::size_t value_start = pos;
      while (pos < text.size() && text[pos] != ';') ++pos;
      std::string_view raw = text.substr(value_start, pos - value_start);
      while (!raw.empty() && is_http_white_space(raw.back())) raw.remove_suffix(1);
      if (raw.empty()) continue;
      value = std::string(raw);
    }
    // Every character left is a quoted-string token code point, by the check above.
    if (name == "charset") return value;
  }
  return std::nullopt;
}

}  // namespace larkspire::client
