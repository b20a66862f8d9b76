#pragma once
// Test-only: searches this process's own readable memory for secrets. A needle is kept masked
// (every byte XOR a constant) and only compared unmasked, so the search never finds its own copy.
//
//   MaskedNeedle key = masked("vault key", vault_key.bytes());
//   wipe the original ...
//   EXPECT_EQ(count_in_memory(key), 0u);

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "larkspire/core/secret.hpp"

namespace larkspire::testing {

struct MaskedNeedle {
  std::string label;
  std::vector<std::uint8_t> masked;
};

MaskedNeedle masked(std::string label, std::span<const std::uint8_t> secret);
// A random printable text of `length` characters, made masked: it exists nowhere else, not even
// in the program's own constants.
MaskedNeedle random_text_needle(std::string label, std::size_t length);
// A masked needle's bytes back, as text (for handing a masked password to the client).
core::SecretString unmasked_text(const MaskedNeedle& needle);

// How many times the needle's bytes occur in the readable mappings of this process (mappings
// larger than 1 GiB, which are sanitizer shadow and reserve, are passed over).
std::size_t count_in_memory(const MaskedNeedle& needle);
// The same in another process, which this one may trace (a child, for one).
std::size_t count_in_process_memory(pid_t pid, const MaskedNeedle& needle);

}  // namespace larkspire::testing
