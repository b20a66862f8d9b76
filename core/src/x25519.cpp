#include "x25519.hpp"

#include <sodium.h>

#include "internal_fault.hpp"
#include "sodium_ready.hpp"

namespace larkspire::core::detail {

Key32 x25519_public_key(const Key32& private_key) {
  ensure_sodium();
  Key32 public_key;
  // A clamped scalar times the base point is never the identity.
  if (crypto_scalarmult_base(public_key.data(), private_key.data()) != 0) internal_fault();
  return public_key;
}

bool x25519_shared(const Key32& private_key, const Key32& public_key, Key32& shared) {
  ensure_sodium();
  // libsodium refuses the all-zero result (a low-order point).
  if (crypto_scalarmult(shared.data(), private_key.data(), public_key.data()) != 0) {
    shared.wipe();
    return false;
  }
  return true;
}

}  // namespace larkspire::core::detail
