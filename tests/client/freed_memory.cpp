// The client test program's own operator new and delete: each block carries its size in front,
// so that it can be searched when it is freed and the bytes a thread holds can be counted.

#include "client/freed_memory.hpp"

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string_view>

namespace larkspire::testing {
namespace {

constexpr std::size_t kHeader = alignof(std::max_align_t);

// The open watch of this thread; other threads (the fake server's) are not watched.
struct Watch {
  const std::vector<std::string>* secrets = nullptr;
  int hits = 0;
};
thread_local Watch watch;

// The open peak watch of this thread.
struct Usage {
  bool open = false;
  std::ptrdiff_t held = 0;  // below zero when blocks from before the watch are freed
  std::ptrdiff_t peak = 0;
};
thread_local Usage usage;

void* allocate(std::size_t size) {
  auto* block = static_cast<unsigned char*>(std::malloc(kHeader + size));
  if (block == nullptr) throw std::bad_alloc();
  *reinterpret_cast<std::size_t*>(block) = size;
  // What an earlier owner left here is not this block's doing; the fill is not zero, so that a
  // read of bytes never written stays as visible as it would be.
  std::memset(block + kHeader, 0xA5, size);
  if (usage.open) {
    usage.held += static_cast<std::ptrdiff_t>(size);
    if (usage.held > usage.peak) usage.peak = usage.held;
  }
  return block + kHeader;
}

void release(void* pointer) noexcept {
  if (pointer == nullptr) return;
  auto* block = static_cast<unsigned char*>(pointer) - kHeader;
  if (watch.secrets != nullptr) {
    std::string_view contents(static_cast<const char*>(pointer),
                              *reinterpret_cast<std::size_t*>(block));
    for (const std::string& secret : *watch.secrets) {
      if (contents.find(secret) != std::string_view::npos) ++watch.hits;
    }
  }
  if (usage.open) usage.held -= static_cast<std::ptrdiff_t>(*reinterpret_cast<std::size_t*>(block));
  std::free(block);
}

}  // namespace

FreedMemoryWatch::FreedMemoryWatch(const std::vector<std::string>& secrets) {
  watch = {&secrets, 0};
}

FreedMemoryWatch::~FreedMemoryWatch() {
  watch.secrets = nullptr;
}

int FreedMemoryWatch::hits() const {
  return watch.hits;
}

HeapPeakWatch::HeapPeakWatch() {
  usage = {true, 0, 0};
}

HeapPeakWatch::~HeapPeakWatch() {
  usage.open = false;
}

std::size_t HeapPeakWatch::peak() const {
  return static_cast<std::size_t>(usage.peak);
}

}  // namespace larkspire::testing

// Every unaligned form: a sanitizer's run-time library would otherwise serve the ones left out.
void* operator new(std::size_t size) {
  return larkspire::testing::allocate(size);
}
void* operator new[](std::size_t size) {
  return larkspire::testing::allocate(size);
}
void operator delete(void* pointer) noexcept {
  larkspire::testing::release(pointer);
}
void operator delete[](void* pointer) noexcept {
  larkspire::testing::release(pointer);
}
void operator delete(void* pointer, std::size_t) noexcept {
  larkspire::testing::release(pointer);
}
void operator delete[](void* pointer, std::size_t) noexcept {
  larkspire::testing::release(pointer);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return larkspire::testing::allocate(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, const std::nothrow_t& nothrow) noexcept {
  return operator new(size, nothrow);
}
void operator delete(void* pointer, const std::nothrow_t&) noexcept {
  larkspire::testing::release(pointer);
}
void operator delete[](void* pointer, const std::nothrow_t&) noexcept {
  larkspire::testing::release(pointer);
}
