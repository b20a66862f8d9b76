// The JSON reader against nlohmann's parser on the same documents: one 1 KiB item, and the
// server's answer to an item pull of 10,000 items (Base64 blobs, ids, revisions).

#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>
#include <string>

#include "larkspire/core/base64.hpp"
#include "larkspire/core/crypto.hpp"
#include "larkspire/core/item_json.hpp"
#include "larkspire/core/json_value.hpp"
#include "support/bench_check.hpp"
#include "support/sample_items.hpp"

namespace larkspire::bench {
namespace {

constexpr std::size_t kAnswerItems = 10000;

const std::string& item_document() {
  static const std::string text = std::string(core::serialize_item(kilobyte_item()));
  return text;
}

// Shaped as the fake server writes it: members in byte order, compact.
const std::string& answer_document() {
  static const std::string text = [] {
    const core::Key32 key = core::random_key();
    const core::Uuid vault_id = core::Uuid::new_v4();
    nlohmann::json items = nlohmann::json::array();
    for (std::size_t i = 0; i < kAnswerItems; ++i) {
      const core::Uuid id = core::Uuid::new_v4();
      auto blob = core::encrypt_item(key, vault_id, id, sample_item(i));
      require(blob.has_value(), "encrypt_item failed");
      items.push_back({{"blob", core::b64_encode(*blob)}, {"id", id.to_string()}, {"revision", 1}});
    }
    return nlohmann::json{{"items", std::move(items)}, {"key_version", 1}, {"seq", kAnswerItems}}
        .dump();
  }();
  return text;
}

void count_bytes(benchmark::State& state, const std::string& text) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void value_ours(benchmark::State& state, const std::string& (*document)()) {
  const std::string& text = document();
  for (auto _ : state) {
    auto value = core::parse_json(text);
    require(value.has_value(), "parse_json failed");
    benchmark::DoNotOptimize(value);
  }
  count_bytes(state, text);
}

void value_nlohmann(benchmark::State& state, const std::string& (*document)()) {
  const std::string& text = document();
  for (auto _ : state) {
    auto value = nlohmann::json::parse(text);
    benchmark::DoNotOptimize(value);
  }
  count_bytes(state, text);
}

void item_ours(benchmark::State& state) {
  const std::string& text = item_document();
  for (auto _ : state) {
    auto item = core::item_from_json(text);
    require(item.has_value(), "item_from_json failed");
    benchmark::DoNotOptimize(item);
  }
  count_bytes(state, text);
}

[[maybe_unused]] const bool kRegistered = [] {
  benchmark::RegisterBenchmark("json/item@ours_value", value_ours, item_document);
  benchmark::RegisterBenchmark("json/item@ours_item", item_ours);
  benchmark::RegisterBenchmark("json/item@nlohmann", value_nlohmann, item_document);
  benchmark::RegisterBenchmark("json/answer@ours_value", value_ours, answer_document)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("json/answer@nlohmann", value_nlohmann, answer_document)
      ->Unit(benchmark::kMillisecond);
  return true;
}();

}  // namespace
}  // namespace larkspire::bench
