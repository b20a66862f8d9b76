#include "support/bench_check.hpp"

#include <cstdio>
#include <cstdlib>

namespace larkspire::bench {

void die(std::string_view what) {
  std::fprintf(stderr, "bench: %.*s\n", static_cast<int>(what.size()), what.data());
  std::exit(1);
}

}  // namespace larkspire::bench
