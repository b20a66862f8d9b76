#pragma once
// Working memory for libargon2's allocator callbacks: anonymous mappings, pre-faulted while that is
// safe, wiped and unmapped after; and the physical memory available for them.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace larkspire::core::detail {

// The physical memory available now, in bytes, or none when the system does not say. Linux:
// MemAvailable, else the free pages; Windows: the available physical memory.
std::optional<std::uint64_t> system_available_memory();
// Linux: the MemAvailable line of a /proc/meminfo text, in bytes; none without that line.
std::optional<std::uint64_t> mem_available_bytes(std::string_view meminfo);

// What derivations measure against: system_available_memory unless a test has put its own
// reader in (null puts the system's back).
using AvailableMemoryReader = std::optional<std::uint64_t> (*)();
std::optional<std::uint64_t> available_memory();
void set_available_memory_reader(AvailableMemoryReader reader);

// Largest mapping that is pre-faulted at all; larger ones fault in lazily.
inline constexpr std::size_t kPrefaultLimit = std::size_t{1} << 30;

// Whether to pre-fault `bytes` when `available` bytes of memory are free for the taking: at most
// kPrefaultLimit and at most half of what is available, so that pre-faulting never pushes the
// machine into the out-of-memory killer.
inline bool should_prefault(std::size_t bytes, std::size_t available) {
  return bytes <= kPrefaultLimit && bytes <= available / 2;
}

// The signatures of argon2_context's allocate_cbk and free_cbk. On failure *memory is null,
// which libargon2 reports as a memory allocation error.
int map_argon2_memory(std::uint8_t** memory, std::size_t bytes);
void unmap_argon2_memory(std::uint8_t* memory, std::size_t bytes);

}  // namespace larkspire::core::detail
