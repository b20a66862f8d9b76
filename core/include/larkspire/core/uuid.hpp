#pragma once
// UUIDs: 16 bytes, in the order their hexadecimal digits are written (the first two digits of the
// text are the first byte).

#include <array>
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "larkspire/core/result.hpp"

namespace larkspire::core {

class Uuid {
 public:
  static constexpr std::size_t kSize = 16;

  Uuid() = default;  // the nil UUID
  explicit Uuid(const std::array<std::uint8_t, kSize>& bytes) : bytes_(bytes) {}

  // A new random version-4 UUID. Throws RandomFailure.
  static Uuid new_v4();

  const std::array<std::uint8_t, kSize>& bytes() const { return bytes_; }

  // The 36-character hyphenated form in lower case, e.g. "67e55044-10b1-426f-9247-bb680e5fe0c8".
  std::string to_string() const;

  auto operator<=>(const Uuid&) const = default;

 private:
  std::array<std::uint8_t, kSize> bytes_{};
};

// Reads the standard text forms, hexadecimal digits in either case: hyphenated (8-4-4-4-12),
// 32 digits without hyphens, hyphenated between "{" and "}", and "urn:uuid:" followed by the
// hyphenated form. Fails with a short message naming what is wrong.
Result<Uuid, std::string> parse_uuid(std::string_view text);

}  // namespace larkspire::core
