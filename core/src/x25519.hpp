#pragma once
// X25519 (RFC 7748) from libsodium; the scalar is clamped inside the multiplication.

#include "larkspire/core/crypto.hpp"

namespace larkspire::core::detail {

// The public key of `private_key` (multiplication by the base point 9).
Key32 x25519_public_key(const Key32& private_key);
// X25519(private_key, public_key) into `shared`. False when the result is all zeros, that is, when
// `public_key` is of low order; `shared` then holds zeros.
bool x25519_shared(const Key32& private_key, const Key32& public_key, Key32& shared);

}  // namespace larkspire::core::detail
