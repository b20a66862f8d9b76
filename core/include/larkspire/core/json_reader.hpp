#pragma once
// A pull reader over UTF-8 JSON text. The caller asks for one value or one container step at a
// time; nothing is built that the caller does not ask for, and string slices without escapes are
// borrowed from the input. Every error carries the position of the last character examined.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "larkspire/core/byte_scan.hpp"
#include "larkspire/core/json_error.hpp"
#include "larkspire/core/name_key.hpp"
#include "larkspire/core/result.hpp"

namespace larkspire::core {

template <typename T>
using JsonResult = Result<T, JsonError>;

enum class JsonType : std::uint8_t { Null, Boolean, Number, String, Array, Object };

// A number as read: an integer within the 64-bit ranges, or else a floating-point value.
// "-0" reads as the unsigned integer 0.
struct JsonNumber {
  enum class Kind : std::uint8_t { Unsigned, Negative, Float };
  Kind kind = Kind::Unsigned;
  std::uint64_t unsigned_value = 0;  // Kind::Unsigned
  std::int64_t negative_value = 0;   // Kind::Negative, always below zero
  double float_value = 0;            // Kind::Float
};

// A string as it stands between its quotes, already checked: valid escapes and valid UTF-8.
struct JsonRawString {
  std::string_view raw;
  bool escaped = false;

  // Appends the decoded text, which is never longer than raw.
  void decode_into(std::string& out) const;
};

// The bytes [begin, end) of one value in the reader's text.
struct JsonSpan {
  std::size_t begin = 0;
  std::size_t end = 0;
};

class JsonReader {
 public:
  // Objects and arrays nest at most this deep, the outermost value counting as one level.
  static constexpr std::size_t kMaxDepth = 127;

  explicit JsonReader(std::string_view text);

  // Skips white space and tells which kind of value starts there, without reading it.
  JsonResult<JsonType> peek();
  // peek() that answers only whether a value of this type starts there (peek() tells why not).
  bool at(JsonType type);

  // Each reads the value that peek() has just announced.
  JsonResult<Ok> read_null();
  JsonResult<bool> read_bool();
  JsonResult<JsonNumber> read_number();
  JsonResult<JsonRawString> read_raw_string();
  // read_raw_string() for a string of plain ASCII text without escapes, the common case: false,
  // having read nothing, for any other.
  bool read_plain_string(std::string_view& out);
  // The text itself when it has no escapes, else decoded into scratch (cleared first).
  JsonResult<std::string_view> read_string(std::string& scratch);

  // Containers: begin_*() consumes the opening bracket that peek() announced.
  JsonResult<Ok> begin_array();
  // True when an element follows (read it next), false once the closing bracket is consumed.
  JsonResult<bool> next_element();
  JsonResult<Ok> begin_object();
  // True when a member follows: its name is set (valid until the next call) and its value is to
  // be read next. False once the closing brace is consumed.
  JsonResult<bool> next_member(std::string_view& name);

  // next_member() for a member expected by name, written compactly (`,"name":`, or `"name":` for
  // the first): true when it stands there, its value to be read next; else false, having read
  // nothing. The name is plain text of at most NameKey::kWhole bytes, and key its NameKey.
  bool next_member_is(std::string_view name, const NameKey& key);

  // Reads and checks one whole value of any kind.
  JsonResult<Ok> skip_value();
  // Skips one value and tells where it stands.
  JsonResult<JsonSpan> skip_value_span();
  // At the end of a document: only white space may remain.
  JsonResult<Ok> finish();

  // An error placed at the last character examined.
  JsonError error(std::string message) const;

  // Where the reader stands, to come back to after an attempt that failed.
  struct Checkpoint {
    std::size_t pos = 0;
    std::size_t mark = 0;
    std::size_t depth = 0;
    bool first = false;
  };
  Checkpoint checkpoint() const { return {pos_, mark_, depth_, first_}; }
  void rewind(const Checkpoint& at) {
    pos_ = at.pos;
    mark_ = at.mark;
    depth_ = at.depth;
    first_ = at.first;
  }
  // The index of the next unread byte.
  std::size_t position() const { return pos_; }

  // A reader of a value this reader has already read once, whose errors are all placed at this
  // reader's last examined character.
  JsonReader reread(JsonSpan span) const;

 private:
  static constexpr std::size_t kNoPin = static_cast<std::size_t>(-1);

  void skip_white_space() {
    while (pos_ < end_ && is_white_space(text_[pos_])) ++pos_;
  }
  static bool is_white_space(char c) { return c == ' ' || c == '\n' || c == '\t' || c == '\r'; }
  // The string from `begin` when `special` (the first byte from there that is not plain ASCII
  // text) is its closing quote; else false, having read nothing.
  bool take_plain_string(std::size_t begin, std::size_t special, std::string_view& out);
  // peek()'s error where no value starts.
  JsonError peek_error();
  // The general forms behind the inline common cases.
  JsonResult<bool> next_member_in_full(std::string_view& name);
  JsonResult<bool> next_element_in_full();
  // A string from the first byte after its opening quote, `special` being the first byte from
  // `begin` on that is not plain ASCII text (or the end).
  JsonResult<JsonRawString> read_raw_string_from(std::size_t begin, std::size_t special);
  // An error after examining the byte before `mark` (mark == end_: the input has run out).
  JsonError error_at(std::size_t mark, const char* message) const;
  JsonResult<Ok> read_literal(std::string_view word);
  JsonResult<JsonNumber> read_float(std::size_t begin);
  JsonResult<Ok> open_container();
  void close_container();
  JsonResult<std::size_t> check_escape(std::size_t backslash) const;
  JsonResult<std::uint32_t> read_hex4(std::size_t at) const;
  JsonResult<std::size_t> check_utf8(std::size_t lead) const;

  std::string_view text_;
  std::size_t pos_ = 0;          // the next unread byte
  std::size_t end_ = 0;          // the end of the part to read
  std::size_t mark_ = 0;         // one past the last examined byte
  std::size_t pinned_ = kNoPin;  // when set, the mark of every error
  std::size_t depth_ = 0;
  bool first_ = false;  // the innermost open container has had no element yet
  std::string name_scratch_;
};

namespace detail {

// The kind of value each byte begins, or kNoValue.
inline constexpr std::uint8_t kNoValue = 0xFF;
constexpr std::array<std::uint8_t, 256> make_value_starts() {
  std::array<std::uint8_t, 256> starts{};
  starts.fill(kNoValue);
  starts['n'] = static_cast<std::uint8_t>(JsonType::Null);
  starts['t'] = starts['f'] = static_cast<std::uint8_t>(JsonType::Boolean);
  starts['"'] = static_cast<std::uint8_t>(JsonType::String);
  starts['['] = static_cast<std::uint8_t>(JsonType::Array);
  starts['{'] = static_cast<std::uint8_t>(JsonType::Object);
  starts['-'] = static_cast<std::uint8_t>(JsonType::Number);
  for (char digit = '0'; digit <= '9'; ++digit) {
    starts[static_cast<unsigned char>(digit)] = static_cast<std::uint8_t>(JsonType::Number);
  }
  return starts;
}
inline constexpr std::array<std::uint8_t, 256> kValueStarts = make_value_starts();

}  // namespace detail

// Defined here so that callers see through the result on the common path.
inline JsonResult<JsonType> JsonReader::peek() {
  skip_white_space();
  if (pos_ != end_) {
    const std::uint8_t type = detail::kValueStarts[static_cast<unsigned char>(text_[pos_])];
    if (type != detail::kNoValue) {
      mark_ = pos_ + 1;
      return static_cast<JsonType>(type);
    }
  }
  return fail(peek_error());
}

[[gnu::always_inline]] inline bool JsonReader::at(JsonType type) {
  skip_white_space();
  if (pos_ == end_ || detail::kValueStarts[static_cast<unsigned char>(text_[pos_])] !=
                          static_cast<std::uint8_t>(type)) {
    return false;
  }
  mark_ = pos_ + 1;
  return true;
}

inline bool JsonReader::take_plain_string(std::size_t begin, std::size_t special,
                                          std::string_view& out) {
  if (special == end_ || text_[special] != '"') return false;
  pos_ = special + 1;
  mark_ = pos_;
  out = text_.substr(begin, special - begin);
  return true;
}

inline bool JsonReader::read_plain_string(std::string_view& out) {
  const std::size_t begin = pos_ + 1;
  return take_plain_string(begin, detail::find_json_special<true>(text_.data(), begin, end_), out);
}

inline JsonResult<JsonRawString> JsonReader::read_raw_string() {
  const std::size_t begin = pos_ + 1;
  const std::size_t special = detail::find_json_special<true>(text_.data(), begin, end_);
  std::string_view plain;
  if (take_plain_string(begin, special, plain)) return JsonRawString{plain, false};
  return read_raw_string_from(begin, special);
}

// The compact common case, `,"name":` or `"name":` for the first member, with a name of plain
// ASCII; anything else takes the general form, from the same state.
inline JsonResult<bool> JsonReader::next_member(std::string_view& name) {
  std::size_t at = pos_;
  if (!first_) {
    if (at == end_ || text_[at] != ',') return next_member_in_full(name);
    ++at;
  }
  if (at == end_ || text_[at] != '"') return next_member_in_full(name);
  const std::size_t close = detail::find_json_special<true>(text_.data(), at + 1, end_);
  if (end_ - close < 2 || text_[close] != '"' || text_[close + 1] != ':') {
    return next_member_in_full(name);
  }
  name = text_.substr(at + 1, close - at - 1);
  first_ = false;
  pos_ = close + 2;
  mark_ = pos_;
  return true;
}

inline bool JsonReader::next_member_is(std::string_view name, const NameKey& key) {
  std::size_t at = pos_;
  if (!first_) {
    if (at == end_ || text_[at] != ',') return false;
    ++at;
  }
  const std::size_t size = name.size();
  if (end_ - at < size + 3 || text_[at] != '"' || text_[at + 1 + size] != '"' ||
      text_[at + 2 + size] != ':' || !(NameKey::of(text_.substr(at + 1, size)) == key)) {
    return false;
  }
  first_ = false;
  pos_ = at + size + 3;
  mark_ = pos_;
  return true;
}

// An element that follows at once: the first after "[", or one after a ",".
inline JsonResult<bool> JsonReader::next_element() {
  if (pos_ != end_) {
    const char c = text_[pos_];
    if (first_ && c != ']' && !is_white_space(c)) {
      mark_ = pos_ + 1;
      first_ = false;
      return true;
    }
    if (!first_ && c == ',' && end_ - pos_ >= 2 && text_[pos_ + 1] != ']' &&
        !is_white_space(text_[pos_ + 1])) {
      ++pos_;
      mark_ = pos_ + 1;
      return true;
    }
  }
  return next_element_in_full();
}

}  // namespace larkspire::core
