#include "larkspire/client/curl_memory.hpp"

#include <curl/curl.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "larkspire/core/secret.hpp"

namespace larkspire::client {
namespace {

// Each block starts with its size, so that free and realloc know how much to wipe. The header
// keeps the alignment that malloc gives.
constexpr std::size_t kHeader = alignof(std::max_align_t);
static_assert(kHeader >= sizeof(std::size_t));

unsigned char* block_of(void* pointer) {
  return static_cast<unsigned char*>(pointer) - kHeader;
}

std::size_t size_of(void* pointer) {
  std::size_t size;
  std::memcpy(&size, block_of(pointer), sizeof size);
  return size;
}

void* wiping_malloc(std::size_t size) {
  if (size > SIZE_MAX - kHeader) return nullptr;
  auto* block = static_cast<unsigned char*>(std::malloc(kHeader + size));
  if (block == nullptr) return nullptr;
  std::memcpy(block, &size, sizeof size);
  return block + kHeader;
}

void wiping_free(void* pointer) {
  if (pointer == nullptr) return;
  core::wipe_bytes(pointer, size_of(pointer));
  std::free(block_of(pointer));
}

// Always moves: growing in place would need the allocator's help, and a plain realloc leaves the
// old bytes behind whenever it moves.
void* wiping_realloc(void* pointer, std::size_t size) {
  if (pointer == nullptr) return wiping_malloc(size);
  void* moved = wiping_malloc(size);
  if (moved == nullptr) return nullptr;  // the old block stays, as realloc leaves it
  std::size_t old_size = size_of(pointer);
  std::memcpy(moved, pointer, old_size < size ? old_size : size);
  wiping_free(pointer);
  return moved;
}

char* wiping_strdup(const char* text) {
  std::size_t size = std::strlen(text) + 1;
  auto* copy = static_cast<char*>(wiping_malloc(size));
  if (copy != nullptr) std::memcpy(copy, text, size);
  return copy;
}

void* wiping_calloc(std::size_t count, std::size_t size) {
  if (size != 0 && count > SIZE_MAX / size) return nullptr;
  void* block = wiping_malloc(count * size);
  if (block != nullptr) std::memset(block, 0, count * size);
  return block;
}

}  // namespace

void curl_global_setup() {
  static std::once_flag once;
  std::call_once(once, [] {
    curl_global_init_mem(CURL_GLOBAL_DEFAULT, wiping_malloc, wiping_free, wiping_realloc,
                         wiping_strdup, wiping_calloc);
  });
}

}  // namespace larkspire::client
