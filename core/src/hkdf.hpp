#pragma once
// HKDF with HMAC-SHA-256 (RFC 5869) from OpenSSL.

#include <cstdint>
#include <span>

#include "larkspire/core/crypto.hpp"

namespace larkspire::core::detail {

// The pseudorandom key of `ikm` under `salt` (empty salt: 32 zero bytes). False if OpenSSL fails.
bool hkdf_extract(std::span<const std::uint8_t> salt, std::span<const std::uint8_t> ikm,
                  Key32& prk);
// Fills `out` (at most 255 × 32 bytes) from `prk` and `info`.
bool hkdf_expand(const Key32& prk, std::span<const std::uint8_t> info, std::span<std::uint8_t> out);
// Extract, then expand.
bool hkdf(std::span<const std::uint8_t> salt, std::span<const std::uint8_t> ikm,
          std::span<const std::uint8_t> info, std::span<std::uint8_t> out);

}  // namespace larkspire::core::detail
