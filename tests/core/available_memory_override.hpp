#pragma once
// While it lives, key derivations see this much available physical memory (none: the system
// does not say) instead of the machine's.
//
//   AvailableMemoryOverride scarce(32 << 20);
//   derive_keys("pw", {65536, 1, 1, salt});  // "not enough memory"

#include <cstdint>
#include <optional>

#include "argon2_memory.hpp"

namespace larkspire::testing {

class AvailableMemoryOverride {
 public:
  explicit AvailableMemoryOverride(std::optional<std::uint64_t> bytes) {
    amount_ = bytes;
    core::detail::set_available_memory_reader(read);
  }
  ~AvailableMemoryOverride() { core::detail::set_available_memory_reader(nullptr); }
  AvailableMemoryOverride(const AvailableMemoryOverride&) = delete;
  AvailableMemoryOverride& operator=(const AvailableMemoryOverride&) = delete;

 private:
  static std::optional<std::uint64_t> read() { return amount_; }
  static inline std::optional<std::uint64_t> amount_;
};

}  // namespace larkspire::testing
