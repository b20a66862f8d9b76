// The connection file of a launch through a gateway: its user name, text, encoding and name.

#include <algorithm>
#include <array>

#include "larkspire/desktop/platform/utf16.hpp"
#include "larkspire/desktop/platform/win32/win32_remote_desktop.hpp"

namespace larkspire::desktop::platform::win32 {

std::string connection_file_user_name(std::string_view user_name) {
  std::string filtered;
  filtered.reserve(user_name.size());
  for (std::size_t i = 0; i < user_name.size(); ++i) {
    const auto byte = static_cast<unsigned char>(user_name[i]);
    if (byte < 0x20 || byte == 0x7F) continue;
    // U+0080..U+009F are C2 80..C2 9F in UTF-8.
    if (byte == 0xC2 && i + 1 < user_name.size()) {
      const auto next = static_cast<unsigned char>(user_name[i + 1]);
      if (next >= 0x80 && next <= 0x9F) {
        ++i;
        continue;
      }
    }
    filtered.push_back(user_name[i]);
  }
  return filtered;
}

std::string connection_file_text(std::string_view address, std::string_view file_user_name,
                                 std::string_view gateway) {
  std::string text;
  auto line = [&](std::string_view key, std::string_view value = {}) {
    text += key;
    text += value;
    text += "\r\n";
  };
  line("full address:s:", address);
  line("username:s:", file_user_name);
  line("prompt for credentials:i:0");
  line("gatewayhostname:s:", gateway);
  line("gatewayusagemethod:i:1");
  line("gatewayprofileusagemethod:i:1");
  line("gatewaycredentialssource:i:0");
  line("promptcredentialonce:i:1");
  return text;
}

std::vector<std::uint8_t> connection_file_bytes(std::string_view text) {
  std::vector<std::uint8_t> bytes{0xFF, 0xFE};
  bytes.reserve(2 + 2 * text.size());
  for_each_utf16_unit(text, [&](char16_t unit) {
    bytes.push_back(static_cast<std::uint8_t>(unit & 0xFF));
    bytes.push_back(static_cast<std::uint8_t>(unit >> 8));
  });
  return bytes;
}

std::string connection_file_name(std::span<const std::uint8_t, 16> random) {
  std::array<std::uint8_t, 16> bytes;
  std::copy(random.begin(), random.end(), bytes.begin());
  bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40);  // version 4
  bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
  constexpr char kHex[] = "0123456789abcdef";
  std::string name = "larkspire-";
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) name += '-';
    name += kHex[bytes[i] >> 4];
    name += kHex[bytes[i] & 0x0F];
  }
  name += ".rdp";
  return name;
}

}  // namespace larkspire::desktop::platform::win32
