#pragma once
// Views of texts as bytes, for labels, passwords and JSON handed to the primitives.

#include <cstdint>
#include <span>
#include <string_view>

namespace larkspire::core::detail {

inline std::span<const std::uint8_t> text_bytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

}  // namespace larkspire::core::detail
