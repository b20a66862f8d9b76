#include <windows.h>

#include "argon2_memory.hpp"
#include "larkspire/core/secret.hpp"

namespace larkspire::core::detail {

std::optional<std::uint64_t> system_available_memory() {
  MEMORYSTATUSEX status{};
  status.dwLength = sizeof status;
  if (!GlobalMemoryStatusEx(&status)) return std::nullopt;
  return std::uint64_t{status.ullAvailPhys};
}

// Committed memory; Windows has no pre-faulting flag to match MAP_POPULATE.
int map_argon2_memory(std::uint8_t** memory, std::size_t bytes) {
  *memory = nullptr;
  if (bytes == 0) return -1;
  void* mapped = VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
  if (mapped == nullptr) return -1;
  *memory = static_cast<std::uint8_t*>(mapped);
  return 0;
}

void unmap_argon2_memory(std::uint8_t* memory, std::size_t bytes) {
  if (memory == nullptr) return;
  wipe_bytes(memory, bytes);
  VirtualFree(memory, 0, MEM_RELEASE);
}

}  // namespace larkspire::core::detail
