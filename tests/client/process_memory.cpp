#include "client/process_memory.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

namespace larkspire::testing {
namespace {

constexpr unsigned char kMask = 0xFF;
constexpr std::size_t kChunk = std::size_t{1} << 20;
// Heaps in a test stay far below this; an address sanitizer's shadow is far above it.
constexpr std::uintptr_t kLargestMapping = std::uintptr_t{4} << 30;

struct Range {
  std::uintptr_t begin = 0;
  std::uintptr_t end = 0;
};

// The readable and writable mappings, read before the search so that the search's own
// allocations do not change the list under it.
std::vector<Range> writable_ranges() {
  std::vector<Range> ranges;
  std::ifstream maps("/proc/self/maps");
  std::string line;
  while (std::getline(maps, line)) {
    unsigned long begin = 0;
    unsigned long end = 0;
    char perms[5] = {};
    if (std::sscanf(line.c_str(), "%lx-%lx %4s", &begin, &end, perms) != 3) continue;
    if (perms[0] != 'r' || perms[1] != 'w') continue;
    if (line.find("[vvar") != std::string::npos) continue;
    if (end - begin > kLargestMapping) continue;
    ranges.push_back({begin, end});
  }
  return ranges;
}

}  // namespace

MaskedSecret::MaskedSecret(std::string_view secret) {
  masked_.reserve(secret.size());
  for (char c : secret) masked_.push_back(static_cast<unsigned char>(c) ^ kMask);
}

bool MaskedSecret::matches(const unsigned char* at) const {
  for (std::size_t i = 0; i < masked_.size(); ++i) {
    if ((at[i] ^ kMask) != masked_[i]) return false;
  }
  return true;
}

unsigned char MaskedSecret::first() const {
  return masked_.empty() ? 0 : masked_[0] ^ kMask;
}

std::optional<std::size_t> copies_in_process_memory(const MaskedSecret& secret) {
  if (secret.size() == 0) return std::nullopt;
  const std::vector<Range> ranges = writable_ranges();
  int mem = ::open("/proc/self/mem", O_RDONLY | O_CLOEXEC);
  if (mem < 0 || ranges.empty()) return std::nullopt;
  // Each read runs size() - 1 bytes past its chunk, so that a copy across the chunk's end is seen.
  std::vector<unsigned char> buffer(kChunk + secret.size() - 1);
  std::size_t copies = 0;
  for (const Range& range : ranges) {
    for (std::uintptr_t at = range.begin; at < range.end; at += kChunk) {
      std::size_t want = static_cast<std::size_t>(
          std::min<std::uintptr_t>(range.end - at, kChunk + secret.size() - 1));
      ssize_t got = ::pread(mem, buffer.data(), want, static_cast<off_t>(at));
      if (got < static_cast<ssize_t>(secret.size())) continue;
      std::size_t starts =
          std::min<std::size_t>(static_cast<std::size_t>(got) - secret.size() + 1, kChunk);
      const unsigned char* data = buffer.data();
      const unsigned char first = secret.first();
      std::size_t i = 0;
      while (i < starts) {
        const void* hit = std::memchr(data + i, first, starts - i);
        if (hit == nullptr) break;
        i = static_cast<std::size_t>(static_cast<const unsigned char*>(hit) - data);
        if (secret.matches(data + i)) ++copies;
        ++i;
      }
    }
  }
  ::close(mem);
  return copies;
}

}  // namespace larkspire::testing
