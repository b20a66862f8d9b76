// Host and gateway checks, the address and the user name of a session.

#include <cstddef>

#include "larkspire/desktop/integrations/rdp_launch.hpp"

namespace larkspire::desktop::integrations {
namespace {

constexpr std::size_t kMaxHostBytes = 253;

bool host_character(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == ':' || c == '[' || c == ']' || c == '_';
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

std::string rdp_user_name(const core::RdpData& data) {
  if (!data.domain || data.domain->empty()) return data.username;
  return *data.domain + "\\" + data.username;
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

}  // namespace larkspire::desktop::integrations
