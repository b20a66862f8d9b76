#include <sodium.h>

#include "larkspire/core/crypto.hpp"
#include "larkspire/core/random.hpp"

namespace larkspire::core {

bool constant_time_equal(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) {
  return a.size() == b.size() && (a.empty() || sodium_memcmp(a.data(), b.data(), a.size()) == 0);
}

void wipe_key(Key32& key) {
  key.wipe();
}

DerivedKeys::DerivedKeys(const Key32& auth_key, const Key32& encryption_key) {
  std::copy(auth_key.bytes().begin(), auth_key.bytes().end(), bytes_.data());
  std::copy(encryption_key.bytes().begin(), encryption_key.bytes().end(), bytes_.data() + 32);
}

Key32 random_key() {
  Key32 key;
  random_bytes(key.bytes());
  return key;
}

}  // namespace larkspire::core
