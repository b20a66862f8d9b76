#pragma once
// UUIDs: 16 bytes, in the order their hexadecimal digits are written (the first two digits of the
// text are the first byte).

#include <array>
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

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

// Reads the hyphenated form (8-4-4-4-12 hexadecimal digits, either case). None for anything else.
std::optional<Uuid> parse_uuid(std::string_view text);

}  // namespace larkspire::core
