#include "server_error_text.hpp"

namespace larkspire::client {

std::string bounded_server_error(std::string_view text) {
  std::size_t chars = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;  // continuation byte
    if (chars == kServerErrorChars) return std::string(text.substr(0, i)).append("\u2026");
    ++chars;
  }
  return std::string(text);
}

}  // namespace larkspire::client
