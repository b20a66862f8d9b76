// The item list over N stored items against a bare loop over the same rows: SQLite reads the
// blobs, libsodium opens them, nlohmann's parser finds each name, and the names are sorted.

#include <benchmark/benchmark.h>
#include <sodium.h>
#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "larkspire/client/client.hpp"
#include "support/bench_account.hpp"
#include "support/bench_check.hpp"
#include "support/sample_items.hpp"
#include "support/scratch_folder.hpp"

namespace larkspire::bench {
namespace {

// One vault of `count` items in a store of its own, and a client unlocked offline on it.
struct StoredVault {
  std::string path;
  BenchAccount account;
  BenchVault vault;
  std::unique_ptr<client::Client> client;
  sqlite3* db = nullptr;  // the bare loop's own connection

  ~StoredVault() { sqlite3_close_v2(db); }
};

ScratchFolder& folder() {
  static ScratchFolder instance("larkspire-bench-list");
  return instance;
}

std::unique_ptr<StoredVault> make_stored_vault(std::size_t count) {
  auto stored = std::make_unique<StoredVault>();
  stored->path = folder().fresh_file("list");
  stored->account.keys = bench_account_keys();
  stored->vault = BenchVault{core::Uuid::new_v4(), core::random_key()};

  stored->client = bench_client(stored->path);
  stored->client->set_session(bench_session(stored->account, "http://127.0.0.1:9", ""));
  client::Store& store = stored->client->store();
  auto meta =
      core::encrypt_vault_meta(stored->vault.key, stored->vault.id, core::VaultMeta{"Team"});
  auto wrapped = core::wrap_key(stored->account.keys.keys.public_key, stored->vault.key);
  require(meta.has_value() && wrapped.has_value(), "cannot seal the vault");
  require(store
              .replace_vaults({client::VaultRow{stored->vault.id, std::move(*meta),
                                                std::move(*wrapped), "owner", 1, 0}})
              .has_value(),
          "replace_vaults failed");

  std::vector<client::ItemChange> changes;
  changes.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    const core::Uuid id = core::Uuid::new_v4();
    auto blob = core::encrypt_item(stored->vault.key, stored->vault.id, id, sample_item(i));
    require(blob.has_value(), "encrypt_item failed");
    changes.push_back(client::ItemChange{id, 1, std::move(*blob)});
  }
  require(store.apply_item_changes(stored->vault.id, changes, 1).has_value(),
          "apply_item_changes failed");
  require(sqlite3_open_v2(stored->path.c_str(), &stored->db, SQLITE_OPEN_READONLY, nullptr) ==
              SQLITE_OK,
          "cannot open the store for the bare loop");
  return stored;
}

StoredVault& stored_vault(std::size_t count) {
  static std::map<std::size_t, std::unique_ptr<StoredVault>> cache;
  auto& entry = cache[count];
  if (!entry) entry = make_stored_vault(count);
  return *entry;
}

void list_ours(benchmark::State& state) {
  const auto count = static_cast<std::size_t>(state.range(0));
  StoredVault& stored = stored_vault(count);
  for (auto _ : state) {
    auto list = stored.client->list_item_summaries(std::nullopt);
    require(list.has_value() && list->size() == count, "list_item_summaries failed");
    benchmark::DoNotOptimize(list);
  }
  state.counters["items"] = static_cast<double>(count);
}

// The ids' 16 bytes each from their hyphenated text.
bool context_of(const unsigned char* vault_id, const unsigned char* item_id,
                std::array<std::uint8_t, 32>& context) {
  std::size_t first = 0;
  std::size_t second = 0;
  return sodium_hex2bin(context.data(), 16, reinterpret_cast<const char*>(vault_id), 36, "-",
                        &first, nullptr) == 0 &&
         sodium_hex2bin(context.data() + 16, 16, reinterpret_cast<const char*>(item_id), 36, "-",
                        &second, nullptr) == 0 &&
         first == 16 && second == 16;
}

void list_bare(benchmark::State& state) {
  constexpr std::size_t kHeader = 1 + crypto_aead_xchacha20poly1305_ietf_NPUBBYTES;
  const auto count = static_cast<std::size_t>(state.range(0));
  StoredVault& stored = stored_vault(count);
  const unsigned char* key = stored.vault.key.data();
  std::vector<unsigned char> plaintext;
  for (auto _ : state) {
    sqlite3_stmt* select = nullptr;
    sqlite3_prepare_v2(stored.db, "SELECT vault_id, id, blob FROM items", -1, &select, nullptr);
    std::vector<std::string> names;
    while (sqlite3_step(select) == SQLITE_ROW) {
      std::array<std::uint8_t, 32> context{};
      const auto* blob = static_cast<const unsigned char*>(sqlite3_column_blob(select, 2));
      const auto size = static_cast<std::size_t>(sqlite3_column_bytes(select, 2));
      require(context_of(sqlite3_column_text(select, 0), sqlite3_column_text(select, 1), context),
              "an id is not hyphenated");
      plaintext.resize(size - kHeader - crypto_aead_xchacha20poly1305_ietf_ABYTES);
      int opened = crypto_aead_xchacha20poly1305_ietf_decrypt(
          plaintext.data(), nullptr, nullptr, blob + kHeader, size - kHeader, context.data(),
          context.size(), blob + 1, key);
      require(opened == 0, "the bare loop could not open a blob");
      names.push_back(nlohmann::json::parse(plaintext.begin(), plaintext.end())["name"]);
    }
    sqlite3_finalize(select);
    std::sort(names.begin(), names.end());
    require(names.size() == count, "the bare loop missed rows");
    benchmark::DoNotOptimize(names);
  }
  state.counters["items"] = static_cast<double>(count);
}

void list_sizes(benchmark::internal::Benchmark* b) {
  b->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);
}

[[maybe_unused]] const bool kRegistered = [] {
  benchmark::RegisterBenchmark("list@ours", list_ours)->Apply(list_sizes);
  benchmark::RegisterBenchmark("list@bare", list_bare)->Apply(list_sizes);
  return true;
}();

}  // namespace
}  // namespace larkspire::bench
