#pragma once
// Set-up failures end a benchmark program at once: a figure measured on a broken fixture would
// be a wrong figure.

#include <string_view>

namespace larkspire::bench {

// Prints "bench: {what}" to the standard error stream and exits with status 1.
[[noreturn]] void die(std::string_view what);

inline void require(bool condition, std::string_view what) {
  if (!condition) die(what);
}

}  // namespace larkspire::bench
