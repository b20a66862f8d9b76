#pragma once
// Containers for secret material that overwrite their bytes when they are destroyed, assigned
// over or moved from. Reallocation on growth does not wipe the old buffer: reserve first where a
// secret is built up piece by piece.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace larkspire::core {

// Overwrites n bytes with zeros in a way the compiler cannot drop.
void wipe_bytes(void* data, std::size_t n);

// Zeroes a string's whole buffer (short-string storage included) and empties it.
void wipe_string(std::string& s);
void wipe_vector(std::vector<std::uint8_t>& v);

// Never delete through a pointer to the base: the bases have no virtual destructor.
class SecretString : public std::string {
 public:
  using std::string::string;
  SecretString() = default;
  SecretString(const std::string& s) : std::string(s) {}
  SecretString(std::string&& s) : std::string(std::move(s)) { wipe_string(s); }
  SecretString(std::string_view s) : std::string(s) {}
  SecretString(const SecretString&) = default;
  SecretString(SecretString&& other) noexcept : std::string(std::move(other)) {
    wipe_string(other);
  }
  SecretString& operator=(const SecretString& other) {
    if (this != &other) {
      wipe_string(*this);
      std::string::operator=(other);
    }
    return *this;
  }
  SecretString& operator=(SecretString&& other) noexcept {
    if (this != &other) {
      wipe_string(*this);
      std::string::operator=(std::move(other));
      wipe_string(other);
    }
    return *this;
  }
  ~SecretString() { wipe_string(*this); }
};

class SecretBytes : public std::vector<std::uint8_t> {
 public:
  using std::vector<std::uint8_t>::vector;
  SecretBytes() = default;
  SecretBytes(const std::vector<std::uint8_t>& v) : std::vector<std::uint8_t>(v) {}
  SecretBytes(std::vector<std::uint8_t>&& v) : std::vector<std::uint8_t>(std::move(v)) {}
  SecretBytes(const SecretBytes&) = default;
  SecretBytes(SecretBytes&& other) noexcept = default;  // the buffer moves; nothing stays behind
  SecretBytes& operator=(const SecretBytes& other) {
    if (this != &other) {
      wipe_vector(*this);
      std::vector<std::uint8_t>::operator=(other);
    }
    return *this;
  }
  SecretBytes& operator=(SecretBytes&& other) noexcept {
    if (this != &other) {
      wipe_vector(*this);
      std::vector<std::uint8_t>::operator=(std::move(other));
    }
    return *this;
  }
  ~SecretBytes() { wipe_vector(*this); }
};

}  // namespace larkspire::core
