#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdint>

#include "argon2_memory.hpp"
#include "larkspire/core/secret.hpp"

namespace larkspire::core::detail {

std::optional<std::uint64_t> mem_available_bytes(std::string_view meminfo) {
  constexpr std::string_view kLabel = "MemAvailable:";
  std::size_t at = meminfo.find(kLabel);
  while (at != std::string_view::npos && at != 0 && meminfo[at - 1] != '\n') {
    at = meminfo.find(kLabel, at + 1);
  }
  if (at == std::string_view::npos) return std::nullopt;
  std::string_view rest = meminfo.substr(at + kLabel.size());
  rest.remove_prefix(std::min(rest.find_first_not_of(' '), rest.size()));
  std::uint64_t kib = 0;
  auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), kib);
  // The kernel gives KiB; a value whose bytes overflow is no figure at all.
  if (error != std::errc{} || end == rest.data() || kib > UINT64_MAX / 1024) return std::nullopt;
  return kib * 1024;
}

// MemAvailable from /proc/meminfo, else the free physical pages.
std::optional<std::uint64_t> system_available_memory() {
  int fd = ::open("/proc/meminfo", O_RDONLY | O_CLOEXEC);
  if (fd >= 0) {
    char text[1024];  // MemAvailable is the third line
    ssize_t n = ::read(fd, text, sizeof text);
    ::close(fd);
    if (n > 0) {
      if (auto bytes = mem_available_bytes(std::string_view(text, static_cast<std::size_t>(n)))) {
        return bytes;
      }
    }
  }
  long pages = ::sysconf(_SC_AVPHYS_PAGES);
  long page_size = ::sysconf(_SC_PAGESIZE);
  if (pages <= 0 || page_size <= 0) return std::nullopt;
  return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(page_size);
}

int map_argon2_memory(std::uint8_t** memory, std::size_t bytes) {
  *memory = nullptr;
  if (bytes == 0) return -1;
  int flags = MAP_PRIVATE | MAP_ANONYMOUS;
  // Pre-faulting spares Argon2's first pass a page fault per 4 KiB.
  // The limit is tested first so that huge mappings skip reading /proc.
  if (bytes <= kPrefaultLimit && should_prefault(bytes, available_memory().value_or(0))) {
    flags |= MAP_POPULATE;
  }
  void* mapped = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, flags, -1, 0);
  if (mapped == MAP_FAILED) return -1;
  *memory = static_cast<std::uint8_t*>(mapped);
  return 0;
}

void unmap_argon2_memory(std::uint8_t* memory, std::size_t bytes) {
  if (memory == nullptr) return;
  wipe_bytes(memory, bytes);
  ::munmap(memory, bytes);
}

}  // namespace larkspire::core::detail
