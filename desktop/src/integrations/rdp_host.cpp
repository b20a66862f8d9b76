// Host and gateway checks, the address mstsc.exe is given, and the gateway's trim.

#include <cstddef>

#include "larkspire/desktop/integrations/rdp_launch.hpp"

namespace larkspire::desktop::integrations {
namespace {

constexpr std::size_t kMaxHostBytes = 253;

bool host_character(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == ':' || c == '[' || c == ']' || c == '_';
}

// Unicode White_Space.
bool white_space(char32_t cp) {
  return (cp >= 0x09 && cp <= 0x0D) || cp == 0x20 || cp == 0x85 || cp == 0xA0 || cp == 0x1680 ||
         (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F ||
         cp == 0x205F || cp == 0x3000;
}

bool continuation(unsigned char byte) {
  return (byte & 0xC0) == 0x80;
}

// The code point of the well-formed sequence text[start, end), or U+FFFD (not white space).
char32_t decode(std::string_view text, std::size_t start, std::size_t end) {
  const auto lead = static_cast<unsigned char>(text[start]);
  const std::size_t length = end - start;
  if (length == 1) return lead < 0x80 ? lead : 0xFFFD;
  char32_t cp = 0;
  if (length == 2 && (lead & 0xE0) == 0xC0)
    cp = lead & 0x1F;
  else if (length == 3 && (lead & 0xF0) == 0xE0)
    cp = lead & 0x0F;
  else
    return 0xFFFD;  // no White_Space character needs four bytes
  for (std::size_t i = start + 1; i < end; ++i) {
    cp = (cp << 6) | (static_cast<unsigned char>(text[i]) & 0x3F);
  }
  return cp;
}

}  // namespace

std::optional<std::string> validate_rdp_host(std::string_view text) {
  bool valid = !text.empty() && text.size() <= kMaxHostBytes && text.front() != '-';
  for (std::size_t i = 0; valid && i < text.size(); ++i) valid = host_character(text[i]);
  if (valid) return std::nullopt;
  std::string sentence = "\"";
  sentence += text;
  sentence += "\" is not a valid host name or address.";
  return sentence;
}

std::string rdp_address(std::string_view host, std::uint16_t port) {
  std::string address;
  if (host.find(':') != std::string_view::npos && !host.starts_with('[')) {
    address = "[";
    address += host;
    address += ']';
  } else {
    address = host;
  }
  if (port != kRdpDefaultPort) {
    address += ':';
    address += std::to_string(port);
  }
  return address;
}

std::string_view trim_white_space(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    std::size_t next = begin + 1;
    while (next < text.size() && continuation(static_cast<unsigned char>(text[next]))) ++next;
    if (!white_space(decode(text, begin, next))) break;
    begin = next;
  }
  std::size_t end = text.size();
  while (end > begin) {
    std::size_t start = end - 1;
    while (start > begin && continuation(static_cast<unsigned char>(text[start]))) --start;
    if (!white_space(decode(text, start, end))) break;
    end = start;
  }
  return text.substr(begin, end - begin);
}

}  // namespace larkspire::desktop::integrations
