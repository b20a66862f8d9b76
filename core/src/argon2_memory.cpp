#if !defined(_WIN32)

#include "argon2_memory.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "larkspire/core/secret.hpp"

namespace larkspire::core::detail {
namespace {

// MemAvailable from /proc/meminfo, else the free physical pages; 0 when neither can be read.
std::size_t available_memory() {
  int fd = ::open("/proc/meminfo", O_RDONLY | O_CLOEXEC);
  if (fd >= 0) {
    char text[1024];
    ssize_t n = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    if (n > 0) {
      text[n] = '\0';
      if (const char* line = std::strstr(text, "MemAvailable:")) {
        unsigned long long kib = std::strtoull(line + std::strlen("MemAvailable:"), nullptr, 10);
        return static_cast<std::size_t>(kib) * 1024;
      }
    }
  }
  long pages = ::sysconf(_SC_AVPHYS_PAGES);
  long page_size = ::sysconf(_SC_PAGESIZE);
  if (pages <= 0 || page_size <= 0) return 0;
  return static_cast<std::size_t>(pages) * static_cast<std::size_t>(page_size);
}

}  // namespace

int map_argon2_memory(std::uint8_t** memory, std::size_t bytes) {
  *memory = nullptr;
  if (bytes == 0) return -1;
  int flags = MAP_PRIVATE | MAP_ANONYMOUS;
  // Pre-faulting spares Argon2's first pass a page fault per 4 KiB.
  // The limit is tested first so that huge mappings skip reading /proc.
  if (bytes <= kPrefaultLimit && should_prefault(bytes, available_memory())) {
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

#endif
