// The Linux side of Argon2's memory: the /proc/meminfo reader, and a mapping that fails under an
// address-space cap.

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>

#include "argon2_memory.hpp"
#include "core/available_memory_override.hpp"
#include "crypto_test_support.hpp"
#include "support/address_sanitizer.hpp"

namespace larkspire::core {
namespace {

using namespace testing;

TEST(DeriveKeys, ReadsMemAvailableInKibibytes) {
  const std::string meminfo =
      "MemTotal:       16314564 kB\nMemFree:         1000000 kB\nMemAvailable:    9846364 kB\n"
      "Buffers:          373992 kB\n";
  EXPECT_EQ(detail::mem_available_bytes(meminfo), std::uint64_t{9846364} * 1024);
  EXPECT_EQ(detail::mem_available_bytes("MemTotal: 1 kB\nMemFree: 1 kB\n"), std::nullopt);
  EXPECT_EQ(detail::mem_available_bytes("XMemAvailable: 5 kB\n"), std::nullopt);
  EXPECT_EQ(detail::mem_available_bytes("MemAvailable: kB\n"), std::nullopt);
  EXPECT_EQ(detail::mem_available_bytes("MemAvailable: 99999999999999999999 kB\n"), std::nullopt);
}

// Memory that cannot be had is a Kdf error, not a crash. Run in a child whose address space is
// capped; sanitizers reserve far more address space than any cap allows, so they skip it.
#ifndef LARKSPIRE_UNDER_ASAN
// In the child: a 512 MiB address space, plenty of memory said to be free, then a derivation
// that needs 1 GiB, so that the mapping itself fails.
[[noreturn]] void derive_beyond_address_space() {
  const rlim_t cap = rlim_t{1} << 29;
  rlimit limit{cap, cap};
  setrlimit(RLIMIT_AS, &limit);
  larkspire::testing::AvailableMemoryOverride plenty(std::uint64_t{1} << 40);
  auto keys = derive_keys("password", KdfParams{1048576, 1, 1, bytes_of("saltsalt")});
  bool refused = !keys && keys.error() == CoreError::kdf("not enough memory");
  std::fprintf(stderr, "%s\n", keys ? "derived" : core_error_text(keys.error()).c_str());
  std::_Exit(refused ? 0 : 1);
}
#endif

TEST(DeriveKeysDeathTest, MemoryThatCannotBeHadIsAKdfError) {
#ifdef LARKSPIRE_UNDER_ASAN
  GTEST_SKIP() << "address space cannot be capped under AddressSanitizer";
#else
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(derive_beyond_address_space(), ::testing::ExitedWithCode(0),
              "key derivation failed: not enough memory");
#endif
}

}  // namespace
}  // namespace larkspire::core
