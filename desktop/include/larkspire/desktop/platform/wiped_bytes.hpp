#pragma once
// Bytes that are overwritten with zeros when they are let go: credential secrets, UTF-16 copies
// of passwords. Header-only, so that code built without the core library can use it.

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace larkspire::desktop::platform {

// Zeroes n bytes through a volatile pointer, so the stores are not dropped.
inline void wipe_memory(void* data, std::size_t n) {
  volatile unsigned char* p = static_cast<volatile unsigned char*>(data);
  while (n-- > 0) *p++ = 0;
}

inline void wipe_string(std::string& s) {
  wipe_memory(s.data(), s.capacity());
  s.clear();
}

inline void wipe_u16string(std::u16string& s) {
  wipe_memory(s.data(), s.capacity() * sizeof(char16_t));
  s.clear();
}

// Growth does not wipe the old buffer: reserve first when a secret is built piece by piece.
class WipedBytes {
 public:
  WipedBytes() = default;
  explicit WipedBytes(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}
  WipedBytes(const std::uint8_t* data, std::size_t size) : bytes_(data, data + size) {}
  WipedBytes(const WipedBytes&) = default;
  WipedBytes(WipedBytes&& other) noexcept : bytes_(std::move(other.bytes_)) {
    other.bytes_.clear();
  }
  WipedBytes& operator=(const WipedBytes& other) {
    if (this != &other) {
      wipe();
      bytes_ = other.bytes_;
    }
    return *this;
  }
  WipedBytes& operator=(WipedBytes&& other) noexcept {
    if (this != &other) {
      wipe();
      bytes_ = std::move(other.bytes_);
      other.bytes_.clear();
    }
    return *this;
  }
  ~WipedBytes() { wipe(); }

  // Zeroes the whole buffer and empties it.
  void wipe() {
    wipe_memory(bytes_.data(), bytes_.capacity());
    bytes_.clear();
  }

  std::vector<std::uint8_t>& bytes() { return bytes_; }
  const std::vector<std::uint8_t>& bytes() const { return bytes_; }
  const std::uint8_t* data() const { return bytes_.data(); }
  std::uint8_t* data() { return bytes_.data(); }
  std::size_t size() const { return bytes_.size(); }
  bool empty() const { return bytes_.empty(); }

  friend bool operator==(const WipedBytes& a, const WipedBytes& b) { return a.bytes_ == b.bytes_; }

 private:
  std::vector<std::uint8_t> bytes_;
};

}  // namespace larkspire::desktop::platform
