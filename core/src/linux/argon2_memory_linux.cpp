#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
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

namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;
constexpr std::size_t kPage = 4096;

// A mapping of `bytes` that starts on a huge-page boundary: a larger one, trimmed.
void* map_aligned(std::size_t bytes) {
  if (bytes > SIZE_MAX - kHugePage) return MAP_FAILED;
  const std::size_t padded = bytes + kHugePage;
  void* mapped = ::mmap(nullptr, padded, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) return MAP_FAILED;
  const auto start = reinterpret_cast<std::uintptr_t>(mapped);
  const std::uintptr_t aligned = (start + kHugePage - 1) & ~std::uintptr_t{kHugePage - 1};
  if (aligned > start) ::munmap(mapped, aligned - start);
  const std::uintptr_t end = aligned + bytes;
  const std::uintptr_t padded_end = start + padded;
  if (padded_end > end) ::munmap(reinterpret_cast<void*>(end), padded_end - end);
  return reinterpret_cast<void*>(aligned);
}

// Faults every page in now, writing. Kernels before 5.14 lack MADV_POPULATE_WRITE; one that has
// it and fails to populate has no memory to spare, and the fill faults the pages in as it goes.
void populate(std::uint8_t* memory, std::size_t bytes) {
#ifdef MADV_POPULATE_WRITE
  if (::madvise(memory, bytes, MADV_POPULATE_WRITE) == 0 || errno != EINVAL) return;
#endif
  for (std::size_t at = 0; at < bytes; at += kPage) {
    *static_cast<volatile std::uint8_t*>(memory + at) = 0;
  }
}

}  // namespace

int map_argon2_memory(std::uint8_t** memory, std::size_t bytes) {
  *memory = nullptr;
  if (bytes == 0) return -1;
  // Huge pages, where the kernel offers them for the asking, spare the fill most of its TLB
  // misses; the advice must come before the pages are faulted in.
  const bool huge = bytes >= kHugePage;
  void* mapped = huge ? map_aligned(bytes)
                      : ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS,
                               -1, 0);
  if (mapped == MAP_FAILED) return -1;
  auto* start = static_cast<std::uint8_t*>(mapped);
  if (huge) ::madvise(start, bytes, MADV_HUGEPAGE);  // refused without THP: plain pages
  // Pre-faulting spares Argon2's first pass a page fault per page.
  // The limit is tested first so that huge mappings skip reading /proc.
  if (bytes <= kPrefaultLimit && should_prefault(bytes, available_memory().value_or(0))) {
    populate(start, bytes);
  }
  *memory = start;
  return 0;
}

void unmap_argon2_memory(std::uint8_t* memory, std::size_t bytes) {
  if (memory == nullptr) return;
  wipe_bytes(memory, bytes);
  ::munmap(memory, bytes);
}

}  // namespace larkspire::core::detail
