#include "faults/memory_scan.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <sstream>

#include "larkspire/core/random.hpp"

namespace larkspire::testing {
namespace {

constexpr std::uint8_t kMask = 0xA5;
constexpr std::size_t kChunk = 1 << 20;
constexpr std::uint64_t kLargestMapping = 1ull << 30;

struct Mapping {
  std::uint64_t start = 0;
  std::uint64_t end = 0;
};

// `proc` is "/proc/self" or "/proc/PID".
std::vector<Mapping> readable_mappings(const std::string& proc) {
  std::vector<Mapping> out;
  std::ifstream maps(proc + "/maps");
  std::string line;
  while (std::getline(maps, line)) {
    std::istringstream fields(line);
    std::string range, perms, offset, device, inode, path;
    fields >> range >> perms >> offset >> device >> inode;
    std::getline(fields, path);
    if (perms.empty() || perms[0] != 'r') continue;
    if (path.find("[vvar") != std::string::npos || path.find("[vsyscall]") != std::string::npos) {
      continue;
    }
    Mapping mapping;
    std::size_t dash = range.find('-');
    mapping.start = std::stoull(range.substr(0, dash), nullptr, 16);
    mapping.end = std::stoull(range.substr(dash + 1), nullptr, 16);
    if (mapping.end - mapping.start > kLargestMapping) continue;
    out.push_back(mapping);
  }
  return out;
}

std::size_t count_in(const std::uint8_t* data, std::size_t size, const MaskedNeedle& needle) {
  const std::size_t n = needle.masked.size();
  if (n == 0 || size < n) return 0;
  const std::uint8_t first = needle.masked[0] ^ kMask;
  std::size_t count = 0;
  const std::uint8_t* at = data;
  const std::uint8_t* last = data + size - n;
  while (at <= last) {
    at = static_cast<const std::uint8_t*>(std::memchr(at, first, last - at + 1));
    if (!at) break;
    std::size_t i = 1;
    while (i < n && (at[i] ^ kMask) == needle.masked[i]) ++i;
    if (i == n) ++count;
    ++at;
  }
  return count;
}

// Read through PROC/mem so that pages that cannot be read fail the read, not the test. In this
// process's own memory the scan's buffer is passed over.
std::size_t count_in_process(const std::string& proc, bool own, const MaskedNeedle& needle) {
  const std::size_t n = needle.masked.size();
  if (n == 0 || n > kChunk) return 0;
  int memory = ::open((proc + "/mem").c_str(), O_RDONLY | O_CLOEXEC);
  if (memory < 0) return 0;
  void* mapped =
      ::mmap(nullptr, kChunk, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) {
    ::close(memory);
    return 0;
  }
  auto* buffer = static_cast<std::uint8_t*>(mapped);
  const auto own_start = reinterpret_cast<std::uint64_t>(buffer);

  std::size_t count = 0;
  for (const Mapping& mapping : readable_mappings(proc)) {
    if (own && mapping.start == own_start) continue;
    std::uint64_t at = mapping.start;
    while (at < mapping.end) {
      std::size_t want =
          static_cast<std::size_t>(std::min<std::uint64_t>(kChunk, mapping.end - at));
      ssize_t got = ::pread(memory, buffer, want, static_cast<off_t>(at));
      if (got <= 0) break;
      count += count_in(buffer, static_cast<std::size_t>(got), needle);
      std::memset(buffer, 0, static_cast<std::size_t>(got));
      if (static_cast<std::size_t>(got) < want || at + got >= mapping.end) break;
      // Step back so that a needle across the chunk boundary is seen once.
      at += static_cast<std::uint64_t>(got) - (n - 1);
    }
  }
  ::munmap(mapped, kChunk);
  ::close(memory);
  return count;
}

}  // namespace

MaskedNeedle masked(std::string label, std::span<const std::uint8_t> secret) {
  MaskedNeedle needle{std::move(label), {}};
  needle.masked.reserve(secret.size());
  for (std::uint8_t byte : secret) needle.masked.push_back(byte ^ kMask);
  return needle;
}

MaskedNeedle random_text_needle(std::string label, std::size_t length) {
  static constexpr char kAlphabet[] =
      "abcdefghijkmnopqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789!#%&*+-=?@";
  core::SecretBytes drawn(length);
  core::random_bytes(drawn);
  MaskedNeedle needle{std::move(label), {}};
  for (std::uint8_t byte : drawn) {
    needle.masked.push_back(static_cast<std::uint8_t>(kAlphabet[byte % (sizeof kAlphabet - 1)]) ^
                            kMask);
  }
  return needle;
}

core::SecretString unmasked_text(const MaskedNeedle& needle) {
  core::SecretString text;
  text.reserve(needle.masked.size());
  for (std::uint8_t byte : needle.masked) text += static_cast<char>(byte ^ kMask);
  return text;
}

std::size_t count_in_memory(const MaskedNeedle& needle) {
  return count_in_process("/proc/self", true, needle);
}

std::size_t count_in_process_memory(pid_t pid, const MaskedNeedle& needle) {
  return count_in_process("/proc/" + std::to_string(pid), false, needle);
}

}  // namespace larkspire::testing
