#pragma once
// Searches the whole writable memory of this process (heap, thread arenas, stacks, the data of
// every library) for a secret, through /proc/self/maps and /proc/self/mem. Linux only.
//
//   MaskedSecret token(session.token.value());   // keeps no plain copy of its own
//   client.logout();
//   EXPECT_EQ(copies_in_process_memory(token), std::optional<std::size_t>(0));

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

namespace larkspire::testing {

// A secret kept with every byte inverted, so that the searcher's own copy never counts.
class MaskedSecret {
 public:
  explicit MaskedSecret(std::string_view secret);
  std::size_t size() const { return masked_.size(); }
  // Whether the bytes at `at` (size() of them) are the secret.
  bool matches(const unsigned char* at) const;
  unsigned char first() const;

 private:
  std::vector<unsigned char> masked_;
};

// How many places of writable memory hold the secret; none when the memory cannot be read.
// Mappings too large to be anything but a sanitizer's shadow are left out.
std::optional<std::size_t> copies_in_process_memory(const MaskedSecret& secret);

}  // namespace larkspire::testing
