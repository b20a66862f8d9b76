#pragma once
// Random bytes from the operating system's generator: getrandom(2) on Linux, BCryptGenRandom with
// RtlGenRandom as fallback on Windows. Every key, salt and nonce of the core comes from here.

#include <cstdint>
#include <exception>
#include <functional>
#include <span>

namespace larkspire::core {

// The system generator failed. This is the one exception the core lets out (all other errors are
// values): it aborts the operation in progress, not the process, and is caught where a command
// task ends. Every function that draws random bytes may throw it.
class RandomFailure : public std::exception {
 public:
  const char* what() const noexcept override { return "the system random generator failed"; }
};

// Fills `out` with random bytes. Safe to call from any thread. Throws RandomFailure.
void random_bytes(std::span<std::uint8_t> out);

// For tests: while an instance lives, random_bytes draws from `source` instead of the system.
// Not for concurrent use with other overrides.
using RandomSource = std::function<void(std::span<std::uint8_t>)>;

class ScopedRandomSource {
 public:
  explicit ScopedRandomSource(RandomSource source);
  ~ScopedRandomSource();
  ScopedRandomSource(const ScopedRandomSource&) = delete;
  ScopedRandomSource& operator=(const ScopedRandomSource&) = delete;

 private:
  RandomSource source_;
  const RandomSource* previous_;
};

}  // namespace larkspire::core
