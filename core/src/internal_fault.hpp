#pragma once
// A primitive failed where it cannot (e.g. AEAD encryption of a buffer): a broken build or library,
// not an outcome to report.

#include <cstdlib>

namespace larkspire::core::detail {

[[noreturn]] inline void internal_fault() {
  std::abort();
}

}  // namespace larkspire::core::detail
