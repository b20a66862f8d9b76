// Unlock: one key derivation with the default parameters, each in a fresh process as a sign-in
// is, against libargon2 and libsodium doing the same work there.

#include <benchmark/benchmark.h>

#include "support/bench_check.hpp"
#include "support/child_process.hpp"

namespace larkspire::bench {
namespace {

void unlock(benchmark::State& state, const char* mode) {
  for (auto _ : state) {
    ChildRun run = run_child(LARKSPIRE_KDF_PROBE, {mode});
    require(run.exit_status == 0, std::string("the derivation failed: ") + mode);
    state.SetIterationTime(static_cast<double>(output_value(run.output, "nanoseconds")) * 1e-9);
  }
}

void register_unlock(const char* name, const char* mode) {
  benchmark::RegisterBenchmark(name, unlock, mode)
      ->Iterations(1)
      ->UseManualTime()
      ->Unit(benchmark::kMillisecond);
}

[[maybe_unused]] const bool kRegistered = [] {
  register_unlock("unlock@ours", "derive_keys");
  register_unlock("unlock@argon2_ctx", "argon2_ctx");
  register_unlock("unlock@sodium", "sodium");
  return true;
}();

}  // namespace
}  // namespace larkspire::bench
