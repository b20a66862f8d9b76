// Client::sync of N new items from the fake server on loopback into an empty store, against the
// bare loop that fetches the same answers with libcurl and inserts the same rows in one SQLite
// transaction. Only the synchronisation itself is timed, not opening the stores. Also the peak
// memory of either, each run in a process of its own.

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <map>
#include <memory>

#include "support/bare_sync.hpp"
#include "support/bench_account.hpp"
#include "support/bench_check.hpp"
#include "support/child_process.hpp"
#include "support/sample_items.hpp"
#include "support/scratch_folder.hpp"

namespace larkspire::bench {
namespace {

struct SeededServer {
  BenchServer server;
  BenchAccount account = server.add_account();
};

ScratchFolder& folder() {
  static ScratchFolder instance("larkspire-bench-sync");
  return instance;
}

// A server whose one vault holds `count` items, made once per count.
SeededServer& seeded_server(std::size_t count) {
  static std::map<std::size_t, std::unique_ptr<SeededServer>> cache;
  auto& entry = cache[count];
  if (!entry) {
    entry = std::make_unique<SeededServer>();
    BenchVault vault = entry->server.add_vault(entry->account);
    entry->server.put_items(vault, sample_items(count));
  }
  return *entry;
}

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

std::int64_t stored_items(sqlite3* db) {
  sqlite3_stmt* count = nullptr;
  sqlite3_prepare_v2(db, "SELECT count(*) FROM items", -1, &count, nullptr);
  sqlite3_step(count);
  std::int64_t rows = sqlite3_column_int64(count, 0);
  sqlite3_finalize(count);
  return rows;
}

void sync_ours(benchmark::State& state) {
  const auto count = static_cast<std::size_t>(state.range(0));
  SeededServer& seeded = seeded_server(count);
  for (auto _ : state) {
    const std::string path = folder().fresh_file("ours");
    {
      auto client = seeded.server.signed_in_client(seeded.account, path);
      const auto start = std::chrono::steady_clock::now();
      auto synced = client->sync();
      state.SetIterationTime(seconds_since(start));
      require(synced.has_value(), "Client::sync failed");
      auto rows = client->store().list_items(std::nullopt);
      require(rows.has_value() && rows->size() == count, "Client::sync missed items");
    }
    remove_database(path);
  }
  state.counters["items"] = static_cast<double>(count);
}

void sync_bare(benchmark::State& state) {
  const auto count = static_cast<std::size_t>(state.range(0));
  SeededServer& seeded = seeded_server(count);
  for (auto _ : state) {
    const std::string path = folder().fresh_file("bare");
    sqlite3* db = open_bare_store(path);
    const auto start = std::chrono::steady_clock::now();
    BareSyncResult result = bare_sync(seeded.server.url(), seeded.account.token, db);
    state.SetIterationTime(seconds_since(start));
    require(result.items == count && stored_items(db) == static_cast<std::int64_t>(count),
            "the bare sync missed items");
    sqlite3_close_v2(db);
    remove_database(path);
  }
  state.counters["items"] = static_cast<double>(count);
}

// Counters only: the time of a whole helper process means nothing here.
void sync_memory(benchmark::State& state, const char* mode) {
  const auto count = static_cast<std::size_t>(state.range(0));
  SeededServer& seeded = seeded_server(count);
  for (auto _ : state) {
    const std::string path = folder().fresh_file(mode);
    ChildRun run =
        run_child(LARKSPIRE_SYNC_PROBE, {mode, seeded.server.url(), path}, seeded.account.token);
    require(run.exit_status == 0, std::string("the sync helper failed: ") + mode);
    state.counters["peak_rss_kib"] = static_cast<double>(output_value(run.output, "peak_rss_kib"));
    state.counters["rss_before_kib"] =
        static_cast<double>(output_value(run.output, "rss_before_kib"));
    state.counters["answer_bytes"] = static_cast<double>(output_value(run.output, "answer_bytes"));
    remove_database(path);
  }
  state.counters["items"] = static_cast<double>(count);
}

void sync_sizes(benchmark::internal::Benchmark* b) {
  b->Arg(1000)->Arg(10000)->Arg(50000)->UseManualTime()->Unit(benchmark::kMillisecond);
}

[[maybe_unused]] const bool kRegistered = [] {
  benchmark::RegisterBenchmark("sync@ours", sync_ours)->Apply(sync_sizes);
  benchmark::RegisterBenchmark("sync@bare", sync_bare)->Apply(sync_sizes);
  for (const char* mode : {"ours", "bare"}) {
    benchmark::RegisterBenchmark((std::string("sync_memory@") + mode).c_str(), sync_memory, mode)
        ->Arg(10000)
        ->Iterations(1);
  }
  return true;
}();

}  // namespace
}  // namespace larkspire::bench
