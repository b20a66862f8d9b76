// Windows random source. Link with bcrypt and advapi32.

#include <windows.h>
// windows.h first: these need its types.
#include <bcrypt.h>
#include <ntsecapi.h>

#include <algorithm>

#include "larkspire/core/random.hpp"
#include "os_random.hpp"

namespace larkspire::core::detail {
namespace {

bool fill_chunk(std::uint8_t* out, ULONG n) {
  if (BCRYPT_SUCCESS(BCryptGenRandom(nullptr, out, n, BCRYPT_USE_SYSTEM_PREFERRED_RNG))) {
    return true;
  }
  return RtlGenRandom(out, n) != FALSE;
}

}  // namespace

void os_random_bytes(std::uint8_t* out, std::size_t n) {
  constexpr std::size_t kMaxChunk = 1u << 30;  // well within ULONG
  while (n > 0) {
    std::size_t chunk = std::min(n, kMaxChunk);
    if (!fill_chunk(out, static_cast<ULONG>(chunk))) throw RandomFailure();
    out += chunk;
    n -= chunk;
  }
}

}  // namespace larkspire::core::detail
