#pragma once
// Compact JSON writing: no white space, "," between members and elements, ":" after names.
// Strings get minimal escaping: \" and \\; \b \t \n \f \r for those five control characters;
// \u00xx (lower-case hex) for the other characters below U+0020; every other byte as it is.

#include <cstddef>
#include <cstdint>
#include <optional>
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
  consteval JsonName(const char (&text)[N]) : text_(text, N - 1), plain_(needs_no_escape(text_)) {}
  JsonName(std::string_view text);
  JsonName(const std::string& text) : JsonName(std::string_view(text)) {}

  std::string_view text() const { return text_; }
  bool plain() const { return plain_; }

 private:
  static constexpr bool needs_no_escape(std::string_view text) {
    for (const char c : text) {
      if (detail::is_json_special<false>(c)) return false;
    }
    return true;
  }

  std::string_view text_;
  bool plain_;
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

  // Writes the separator of a value of exactly `size` bytes and makes room for it: append the
  // value's text to the buffer returned, and nothing else.
  std::string& raw_value(std::size_t size);

  const std::string& text() const { return out_; }
  SecretString take() { return std::move(out_); }

 private:
  void reserve(std::size_t extra) {
    if (out_.capacity() - out_.size() < extra) grow(extra);
  }
  void grow(std::size_t extra);
  void separate(std::size_t value_size);
  void plain(std::string_view text, std::string_view tail,
             std::optional<std::string_view> value = std::nullopt);
  void open(char bracket);
  void close(char bracket);

  SecretString out_;
  bool need_comma_ = false;
};

}  // namespace larkspire::core
