#pragma once
// Watches the heap blocks that this thread gives back: while a watch is open, every block freed
// through operator delete is searched for the secret texts given, which must no longer be there.
//
//   const std::vector<std::string> secrets{b64_auth_key};
//   FreedMemoryWatch watch(secrets);   // frees nothing itself
//   client.login(...);
//   EXPECT_EQ(watch.hits(), 0);

#include <cstddef>
#include <string>
#include <vector>

namespace larkspire::testing {

class FreedMemoryWatch {
 public:
  // The texts stay the caller's; they must outlive the watch.
  explicit FreedMemoryWatch(const std::vector<std::string>& secrets);
  ~FreedMemoryWatch();
  FreedMemoryWatch(const FreedMemoryWatch&) = delete;
  FreedMemoryWatch& operator=(const FreedMemoryWatch&) = delete;

  // How many freed blocks held one of the secrets so far.
  int hits() const;
};

// Tracks the bytes that this thread holds through operator new while the watch is open: peak()
// is the most held at any moment above what was held when it opened.
class HeapPeakWatch {
 public:
  HeapPeakWatch();
  ~HeapPeakWatch();
  HeapPeakWatch(const HeapPeakWatch&) = delete;
  HeapPeakWatch& operator=(const HeapPeakWatch&) = delete;

  std::size_t peak() const;
};

}  // namespace larkspire::testing
