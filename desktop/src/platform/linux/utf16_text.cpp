#include "larkspire/desktop/platform/linux/utf16_text.hpp"

#include "larkspire/desktop/platform/utf16.hpp"

namespace larkspire::desktop::platform::linux {

std::string utf16le_to_utf8(std::span<const std::uint8_t> bytes) {
  const auto unit = [&](std::size_t i) -> char32_t {
    return static_cast<char32_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
  };
  std::size_t count = 0;
  while (count < bytes.size() / 2 && unit(count) != 0) ++count;
  std::string out;
  out.reserve(count * 3);
  append_utf16_as_utf8(out, count, unit);
  return out;
}

}  // namespace larkspire::desktop::platform::linux
