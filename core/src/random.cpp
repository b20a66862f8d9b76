#include "larkspire/core/random.hpp"

#include <atomic>

#include "os_random.hpp"

namespace larkspire::core {
namespace {

std::atomic<const RandomSource*> g_override{nullptr};

}  // namespace

void random_bytes(std::span<std::uint8_t> out) {
  if (const RandomSource* source = g_override.load(std::memory_order_acquire)) {
    (*source)(out);
    return;
  }
  detail::os_random_bytes(out.data(), out.size());
}

ScopedRandomSource::ScopedRandomSource(RandomSource source)
    : source_(std::move(source)), previous_(g_override.exchange(&source_)) {}

ScopedRandomSource::~ScopedRandomSource() {
  g_override.store(previous_);
}

}  // namespace larkspire::core
