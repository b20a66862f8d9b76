#include "larkspire/core/secret.hpp"

#include <sodium.h>

namespace larkspire::core {

void wipe_bytes(void* data, std::size_t n) {
  if (data != nullptr && n != 0) sodium_memzero(data, n);
}

void wipe_string(std::string& s) {
  // The buffer holds capacity() characters plus the terminator.
  wipe_bytes(s.data(), s.capacity());
  s.clear();
}

void wipe_vector(std::vector<std::uint8_t>& v) {
  wipe_bytes(v.data(), v.capacity());
  v.clear();
}

}  // namespace larkspire::core
