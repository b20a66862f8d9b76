#include <sys/random.h>

#include <cerrno>

#include "larkspire/core/random.hpp"
#include "os_random.hpp"

namespace larkspire::core::detail {

void os_random_bytes(std::uint8_t* out, std::size_t n) {
  while (n > 0) {
    // Large requests may come back short; a signal may interrupt the wait for the first seeding.
    ssize_t got = getrandom(out, n, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) throw RandomFailure();
    out += got;
    n -= static_cast<std::size_t>(got);
  }
}

}  // namespace larkspire::core::detail
