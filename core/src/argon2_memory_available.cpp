#include <atomic>

#include "argon2_memory.hpp"

namespace larkspire::core::detail {
namespace {

std::atomic<AvailableMemoryReader> reader{nullptr};

}  // namespace

std::optional<std::uint64_t> available_memory() {
  AvailableMemoryReader read = reader.load(std::memory_order_acquire);
  return read != nullptr ? read() : system_available_memory();
}

void set_available_memory_reader(AvailableMemoryReader replacement) {
  reader.store(replacement, std::memory_order_release);
}

}  // namespace larkspire::core::detail
