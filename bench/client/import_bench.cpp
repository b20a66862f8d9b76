// Importing N new items into an empty vault: one synchronisation, then one server write and one
// store write per item. The time per item should not grow with N.

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

#include "support/bench_account.hpp"
#include "support/bench_check.hpp"
#include "support/sample_items.hpp"
#include "support/scratch_folder.hpp"

namespace larkspire::bench {
namespace {

void import_ours(benchmark::State& state) {
  static BenchServer server;
  static ScratchFolder folder("larkspire-bench-import");
  const auto count = static_cast<std::size_t>(state.range(0));
  const std::vector<core::Item> items = sample_items(count);
  for (auto _ : state) {
    // A new account each time, so that every import starts from the same empty state.
    BenchAccount account = server.add_account();
    BenchVault vault = server.add_vault(account);
    const std::string path = folder.fresh_file("import");
    {
      auto client = server.signed_in_client(account, path);
      std::vector<core::Item> batch = items;
      const auto start = std::chrono::steady_clock::now();
      auto report = client->import_items(vault.id, std::move(batch));
      state.SetIterationTime(
          std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
      require(report.has_value(), "import_items failed");
      require(report->imported == count, "import_items skipped items");
    }
    remove_database(path);
  }
  state.counters["items"] = static_cast<double>(count);
}

[[maybe_unused]] const bool kRegistered = [] {
  benchmark::RegisterBenchmark("import@ours", import_ours)
      ->Arg(100)
      ->Arg(300)
      ->Arg(1000)
      ->Iterations(1)
      ->UseManualTime()
      ->Unit(benchmark::kMillisecond);
  return true;
}();

}  // namespace
}  // namespace larkspire::bench
