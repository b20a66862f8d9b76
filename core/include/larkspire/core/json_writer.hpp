#pragma once
// Compact JSON writing: no white space, "," between members and elements, ":" after names.
// Strings get minimal escaping: \" and \\; \b \t \n \f \r for those five control characters;
// \u00xx (lower-case hex) for the other characters below U+0020; every other byte as it is.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "larkspire/core/byte_scan.hpp"
#include "larkspire/core/secret.hpp"

namespace larkspire::core {

// Appends text as a JSON string, quotes included.
void write_json_string(std::string& out, std::string_view text);
// How many bytes write_json_string appends for text.
std::size_t json_string_size(std::string_view text);

// A member's name. A name written in the code is checked for characters to escape when the
// program is compiled, any other once here, so that a plain name is copied as it stands.
class JsonName {
 public:
  template <std::size_t N>
  consteval JsonName(const char (&text)[N])
      : data_(text), size_and_plain_(pack(N - 1, needs_no_escape(std::string_view(text, N - 1)))) {}
  JsonName(std::string_view text);
  JsonName(const std::string& text) : JsonName(std::string_view(text)) {}

  std::string_view text() const { return {data_, size_and_plain_ >> 1}; }
  bool plain() const { return (size_and_plain_ & 1) != 0; }

 private:
  static constexpr bool needs_no_escape(std::string_view text) {
    for (const char c : text) {
      if (detail::is_json_special<false>(c)) return false;
    }
    return true;
  }
  // The size and the plain flag in one word (bit-fields here crash clang 14 when compiling).
  static constexpr std::size_t pack(std::size_t size, bool plain) {
    return size << 1 | (plain ? 1 : 0);
  }

  // Sixteen bytes, so that a name is passed in registers: a larger one is built on the stack
  // and read back whole, which waits on the stores just made.
  const char* data_;
  std::size_t size_and_plain_;
};

// Writes one JSON document into a buffer that wipes whatever it outgrows, so that the plaintext
// of secrets is never left behind in freed memory. Take the text with take(); it wipes itself.
class JsonWriter {
 public:
  JsonWriter() = default;
  explicit JsonWriter(std::size_t capacity_hint);

  void begin_object();
  void end_object();
  void begin_array();
  void end_array();
  // A member's name; its value is written next.
  void key(JsonName name);

  void string(std::string_view text);
  void boolean(bool value);
  void unsigned_integer(std::uint64_t value);
  void null();
  // A member's name and value at once.
  void string_member(JsonName name, std::string_view text);
  void boolean_member(JsonName name, bool value);
  void integer_member(JsonName name, std::uint64_t value);

  // Writes the separator of a value of exactly `size` bytes: write the value's text into all of
  // the bytes returned.
  std::span<char> raw_value(std::size_t size);

  std::string_view text() const { return {buffer_.data(), size_}; }
  // The text, which wipes itself; the writer starts over, empty.
  SecretString take();

 private:
  static constexpr std::size_t kLeastGrowth = 64;

  // Where the next `extra` bytes go, with room for them.
  char* room(std::size_t extra) {
    if (buffer_.size() - size_ < extra) grow(extra);
    return buffer_.data() + size_;
  }
  void grow(std::size_t extra);
  // Writes "," when a value came before and answers where the value of `value_size` bytes goes.
  char* separate(std::size_t value_size);
  void plain(std::string_view text, std::string_view tail,
             std::optional<std::string_view> value = std::nullopt);
  void word(std::string_view text);
  void open(char bracket);
  void close(char bracket);

  // The text is the first size_ bytes; the rest, zeros, is room to write into.
  SecretString buffer_;
  std::size_t size_ = 0;
  bool need_comma_ = false;
};

}  // namespace larkspire::core
