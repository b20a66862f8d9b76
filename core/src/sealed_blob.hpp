#pragma once
// Sealing into a caller's buffer, for containers that hold a sealed blob after other bytes.

#include <cstdint>
#include <span>

#include "larkspire/core/crypto.hpp"

namespace larkspire::core::detail {

// Writes the sealed blob of `plaintext` into `out`, which holds exactly plaintext + 41 bytes.
void seal_into(const Key32& key, std::span<const std::uint8_t> plaintext,
               std::span<const std::uint8_t> associated_data, std::span<std::uint8_t> out);

}  // namespace larkspire::core::detail
