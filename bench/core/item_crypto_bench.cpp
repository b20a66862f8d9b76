// Sealing and opening one 1 KiB item against libsodium's XChaCha20-Poly1305 over the same bytes
// with the same associated data: a fresh nonce and a new output buffer per call in both.

#include <benchmark/benchmark.h>
#include <sodium.h>

#include <array>
#include <vector>

#include "larkspire/core/crypto.hpp"
#include "larkspire/core/item_json.hpp"
#include "support/bench_check.hpp"
#include "support/sample_items.hpp"

namespace larkspire::bench {
namespace {

constexpr std::size_t kNonceSize = crypto_aead_xchacha20poly1305_ietf_NPUBBYTES;

struct SealingCase {
  core::Key32 key = core::random_key();
  core::Uuid vault_id = core::Uuid::new_v4();
  core::Uuid item_id = core::Uuid::new_v4();
  core::Item item = kilobyte_item();
  core::SecretString plaintext = core::serialize_item(item);
  std::array<std::uint8_t, 32> context{};
  core::SealedBlob blob;

  SealingCase() {
    require(sodium_init() >= 0, "sodium_init failed");
    std::copy(vault_id.bytes().begin(), vault_id.bytes().end(), context.begin());
    std::copy(item_id.bytes().begin(), item_id.bytes().end(), context.begin() + 16);
    blob = core::encrypt_item(key, vault_id, item_id, item).value();
    require(plaintext.size() == 1024, "the item is not 1 KiB");
  }
};

const SealingCase& sealing_case() {
  static const SealingCase instance;
  return instance;
}

void encrypt_ours(benchmark::State& state) {
  const SealingCase& c = sealing_case();
  for (auto _ : state) {
    auto blob = core::encrypt_item(c.key, c.vault_id, c.item_id, c.item);
    benchmark::DoNotOptimize(blob);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * c.plaintext.size()));
}

void encrypt_sodium(benchmark::State& state) {
  const SealingCase& c = sealing_case();
  const auto* message = reinterpret_cast<const unsigned char*>(c.plaintext.data());
  for (auto _ : state) {
    std::vector<std::uint8_t> blob(1 + kNonceSize + c.plaintext.size() +
                                   crypto_aead_xchacha20poly1305_ietf_ABYTES);
    blob[0] = 1;
    randombytes_buf(blob.data() + 1, kNonceSize);
    crypto_aead_xchacha20poly1305_ietf_encrypt(
        blob.data() + 1 + kNonceSize, nullptr, message, c.plaintext.size(), c.context.data(),
        c.context.size(), nullptr, blob.data() + 1, c.key.data());
    benchmark::DoNotOptimize(blob);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * c.plaintext.size()));
}

void decrypt_ours(benchmark::State& state) {
  const SealingCase& c = sealing_case();
  for (auto _ : state) {
    auto item = core::decrypt_item(c.key, c.vault_id, c.item_id, c.blob);
    require(item.has_value(), "decrypt_item failed");
    benchmark::DoNotOptimize(item);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * c.plaintext.size()));
}

void decrypt_sodium(benchmark::State& state) {
  const SealingCase& c = sealing_case();
  const std::size_t sealed_size = c.blob.size() - 1 - kNonceSize;
  for (auto _ : state) {
    std::vector<std::uint8_t> plaintext(sealed_size - crypto_aead_xchacha20poly1305_ietf_ABYTES);
    int opened = crypto_aead_xchacha20poly1305_ietf_decrypt(
        plaintext.data(), nullptr, nullptr, c.blob.data() + 1 + kNonceSize, sealed_size,
        c.context.data(), c.context.size(), c.blob.data() + 1, c.key.data());
    require(opened == 0, "the reference decryption failed");
    benchmark::DoNotOptimize(plaintext);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * c.plaintext.size()));
}

[[maybe_unused]] const bool kRegistered = [] {
  benchmark::RegisterBenchmark("encrypt_item@ours", encrypt_ours);
  benchmark::RegisterBenchmark("encrypt_item@sodium", encrypt_sodium);
  benchmark::RegisterBenchmark("decrypt_item@ours", decrypt_ours);
  benchmark::RegisterBenchmark("decrypt_item@sodium", decrypt_sodium);
  return true;
}();

}  // namespace
}  // namespace larkspire::bench
