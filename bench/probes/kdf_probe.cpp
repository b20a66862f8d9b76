// One Argon2id derivation with the default account parameters (64 MiB, 3 passes, 4 lanes) in a
// process of its own, as at sign-in; prints "nanoseconds=N" for the derivation alone.
//
//   larkspire-kdf-probe derive_keys   our derive_keys (pre-faulted working memory)
//   larkspire-kdf-probe derive_keys NAME  the same with the fill's build NAME (AVX2, ...)
//   larkspire-kdf-probe argon2_ctx    libargon2 directly: one thread, its own malloc memory
//   larkspire-kdf-probe sodium        libsodium's crypto_pwhash_argon2id: same memory and
//                                     passes, one lane
//   larkspire-kdf-probe fill          prints "in_use=NAME" and "runs=NAME NAME ...": the build
//                                     of our Argon2 fill that derive_keys uses, and every build
//                                     compiled in that this CPU runs

#include <argon2.h>
#include <sodium.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string_view>

#include "argon2_fill.h"
#include "larkspire/core/crypto.hpp"

namespace {

constexpr std::string_view kPassword = "correct horse battery staple";
constexpr std::uint32_t kMemoryKib = 64 * 1024;
constexpr std::uint32_t kPasses = 3;
constexpr std::uint32_t kLanes = 4;
constexpr std::array<std::uint8_t, 16> kSalt = {1, 2,  3,  4,  5,  6,  7,  8,
                                                9, 10, 11, 12, 13, 14, 15, 16};

bool ours() {
  larkspire::core::KdfParams params{kMemoryKib, kPasses, kLanes, {kSalt.begin(), kSalt.end()}};
  return larkspire::core::derive_keys(kPassword, params).has_value();
}

bool libargon2(std::array<std::uint8_t, 32>& out) {
  argon2_context context{};
  context.out = out.data();
  context.outlen = out.size();
  context.pwd = reinterpret_cast<std::uint8_t*>(const_cast<char*>(kPassword.data()));
  context.pwdlen = kPassword.size();
  context.salt = const_cast<std::uint8_t*>(kSalt.data());
  context.saltlen = kSalt.size();
  context.t_cost = kPasses;
  context.m_cost = kMemoryKib;
  context.lanes = kLanes;
  context.threads = 1;
  context.version = ARGON2_VERSION_13;
  context.flags = ARGON2_DEFAULT_FLAGS;
  return argon2_ctx(&context, Argon2_id) == ARGON2_OK;
}

bool libsodium(std::array<std::uint8_t, 32>& out) {
  return crypto_pwhash_argon2id(out.data(), out.size(), kPassword.data(), kPassword.size(),
                                kSalt.data(), kPasses, std::size_t{kMemoryKib} * 1024,
                                crypto_pwhash_argon2id_ALG_ARGON2ID13) == 0;
}

bool force_fill(std::string_view name) {
  for (std::size_t index = 0; index < larkspire_argon2_fill_count(); ++index) {
    if (name == larkspire_argon2_fill_name(index)) return larkspire_argon2_fill_force(index) != 0;
  }
  return false;
}

void print_fill() {
  std::printf("in_use=%s\nruns=", larkspire_argon2_fill_name(larkspire_argon2_fill_in_use()));
  const char* separator = "";
  for (std::size_t index = 0; index < larkspire_argon2_fill_count(); ++index) {
    if (!larkspire_argon2_fill_runs_here(index)) continue;
    std::printf("%s%s", separator, larkspire_argon2_fill_name(index));
    separator = " ";
  }
  std::printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
  std::string_view mode = argc >= 2 ? argv[1] : "";
  if (mode == "derive_keys" && argc == 3 && !force_fill(argv[2])) {
    std::fprintf(stderr, "larkspire-kdf-probe: this CPU has no fill %s\n", argv[2]);
    return 2;
  }
  if (argc > (mode == "derive_keys" ? 3 : 2)) mode = "";
  if (mode == "fill") {
    print_fill();
    return 0;
  }
  if (mode != "derive_keys" && mode != "argon2_ctx" && mode != "sodium") {
    std::fprintf(stderr, "usage: larkspire-kdf-probe derive_keys [FILL]|argon2_ctx|sodium|fill\n");
    return 2;
  }
  if (mode == "sodium" && sodium_init() < 0) return 1;

  std::array<std::uint8_t, 32> out{};
  const auto start = std::chrono::steady_clock::now();
  const bool done = mode == "derive_keys"  ? ours()
                    : mode == "argon2_ctx" ? libargon2(out)
                                           : libsodium(out);
  const auto elapsed = std::chrono::steady_clock::now() - start;
  sodium_memzero(out.data(), out.size());
  if (!done) {
    std::fprintf(stderr, "larkspire-kdf-probe: %s failed\n", argv[1]);
    return 1;
  }
  std::printf("nanoseconds=%lld\n",
              static_cast<long long>(std::chrono::nanoseconds(elapsed).count()));
  return 0;
}
