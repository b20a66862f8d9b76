#include "sodium_ready.hpp"

#include <sodium.h>

namespace larkspire::core::detail {

void ensure_sodium() {
  // Thread-safe once. A failed initialisation leaves the portable implementations in place, which
  // compute the same results, so its result needs no handling.
  static const int initialised = sodium_init();
  (void)initialised;
}

}  // namespace larkspire::core::detail
