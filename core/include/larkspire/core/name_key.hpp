#pragma once
// A member name folded into two words and its length, so that looking a name up among a record's
// declared names compares three integers per candidate. Names of up to 16 bytes are covered
// whole (equal keys mean equal names); longer ones by their first and last eight bytes, which
// then need a full comparison.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <type_traits>

namespace larkspire::core {

static_assert(std::endian::native == std::endian::little, "keys are built little-endian");

struct NameKey {
  std::uint64_t head = 0;
  std::uint64_t tail = 0;
  std::size_t size = 0;

  static constexpr std::size_t kWhole = 16;

  constexpr bool operator==(const NameKey&) const = default;
  // With equal keys: whether the names are equal without comparing them.
  constexpr bool whole() const { return size <= kWhole; }

  static constexpr NameKey of(std::string_view name) {
    const std::size_t n = name.size();
    if (n >= 8) return {load(name, 0, 8), load(name, n - 8, 8), n};
    if (n >= 4) return {load(name, 0, 4) | load(name, n - 4, 4) << 32, 0, n};
    if (n > 0) {
      const auto byte = [&](std::size_t at) {
        return std::uint64_t{static_cast<unsigned char>(name[at])};
      };
      return {byte(0) | byte(n / 2) << 8 | byte(n - 1) << 16, 0, n};
    }
    return {};
  }

 private:
  // `count` bytes from `at`, little-endian.
  static constexpr std::uint64_t load(std::string_view name, std::size_t at, std::size_t count) {
    if (!std::is_constant_evaluated()) {
      if (count == 8) {
        std::uint64_t word;
        std::memcpy(&word, name.data() + at, 8);
        return word;
      }
      std::uint32_t word;
      std::memcpy(&word, name.data() + at, 4);
      return word;
    }
    std::uint64_t word = 0;
    for (std::size_t k = 0; k < count; ++k) {
      word |= std::uint64_t{static_cast<unsigned char>(name[at + k])} << (8 * k);
    }
    return word;
  }
};

}  // namespace larkspire::core
