#include "larkspire/core/json_writer.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>

#include "larkspire/core/byte_scan.hpp"

namespace larkspire::core {

namespace {

// The letter after the backslash for each byte that needs an escape ('u': \u00xx); 0: none.
constexpr std::array<char, 256> make_escapes() {
  std::array<char, 256> escapes{};
  for (int b = 0; b < 0x20; ++b) escapes[b] = 'u';
  escapes['\b'] = 'b';
  escapes['\t'] = 't';
  escapes['\n'] = 'n';
  escapes['\f'] = 'f';
  escapes['\r'] = 'r';
  escapes['"'] = '"';
  escapes['\\'] = '\\';
  return escapes;
}

constexpr std::array<char, 256> kEscape = make_escapes();

char escape_of(char c) {
  return kEscape[static_cast<unsigned char>(c)];
}

// The index of the first byte from `at` on that needs an escape, or the text's size.
std::size_t next_escape(std::string_view text, std::size_t at) {
  return detail::find_json_special<false>(text.data(), at, text.size());
}

// The written size of `text`, whose first byte that needs an escape is at `first`.
std::size_t written_size(std::string_view text, std::size_t first) {
  std::size_t size = text.size() + 2;
  for (std::size_t at = first; at < text.size(); at = next_escape(text, at + 1)) {
    size += escape_of(text[at]) == 'u' ? 5 : 1;
  }
  return size;
}

// Writes text as a JSON string, quotes included, at `out`, which has room for its written size;
// answers the end. `first` is the first byte that needs an escape.
char* write_escaped(char* out, std::string_view text, std::size_t first) {
  static constexpr char kHex[] = "0123456789abcdef";
  const auto copy = [&](std::string_view part) {
    if (part.empty()) return;
    std::memcpy(out, part.data(), part.size());
    out += part.size();
  };
  *out++ = '"';
  std::size_t run = 0;
  for (std::size_t at = first; at < text.size(); at = next_escape(text, at + 1)) {
    const char escape = escape_of(text[at]);
    copy(text.substr(run, at - run));
    run = at + 1;
    *out++ = '\\';
    *out++ = escape;
    if (escape == 'u') {
      const auto byte = static_cast<unsigned char>(text[at]);
      copy("00");
      *out++ = kHex[byte >> 4];
      *out++ = kHex[byte & 0xF];
    }
  }
  copy(text.substr(run));
  *out++ = '"';
  return out;
}

}  // namespace

std::size_t json_string_size(std::string_view text) {
  return written_size(text, next_escape(text, 0));
}

void write_json_string(std::string& out, std::string_view text) {
  const std::size_t first = next_escape(text, 0);
  const std::size_t at = out.size();
  out.resize(at + written_size(text, first));
  write_escaped(out.data() + at, text, first);
}

JsonName::JsonName(std::string_view text)
    : data_(text.data()), size_and_plain_(pack(text.size(), next_escape(text, 0) == text.size())) {}

JsonWriter::JsonWriter(std::size_t capacity_hint) : buffer_(capacity_hint, '\0') {}

SecretString JsonWriter::take() {
  buffer_.resize(size_);
  size_ = 0;
  need_comma_ = false;
  return std::move(buffer_);
}

void JsonWriter::grow(std::size_t extra) {
  SecretString bigger(std::max({buffer_.size() * 2, size_ + extra, kLeastGrowth}), '\0');
  std::memcpy(bigger.data(), buffer_.data(), size_);
  buffer_ = std::move(bigger);  // wipes the old buffer
}

char* JsonWriter::separate(std::size_t value_size) {
  char* at = room(value_size + 1);
  if (need_comma_) {
    *at++ = ',';
    ++size_;
  }
  need_comma_ = true;
  return at;
}

void JsonWriter::open(char bracket) {
  *separate(1) = bracket;
  ++size_;
  need_comma_ = false;
}

void JsonWriter::close(char bracket) {
  *room(1) = bracket;
  ++size_;
  need_comma_ = true;
}

void JsonWriter::begin_object() {
  open('{');
}
void JsonWriter::end_object() {
  close('}');
}
void JsonWriter::begin_array() {
  open('[');
}
void JsonWriter::end_array() {
  close(']');
}

// Writes `,` when a value came before, then `"text"` and `tail` (at most one byte), then
// `"value"` when there is one, in one step; for texts that need no escape. Built into each of
// its callers: passed on, the optional value waits in memory for the stores just made.
[[gnu::always_inline]] inline void JsonWriter::plain(std::string_view text, std::string_view tail,
                                                     std::optional<std::string_view> value) {
  const bool comma = need_comma_;
  const std::size_t value_size = value ? value->size() + 2 : 0;
  const std::size_t size = comma + text.size() + 2 + tail.size() + value_size;
  char* next = room(size);
  if (comma) *next++ = ',';
  *next++ = '"';
  std::memcpy(next, text.data(), text.size());
  next += text.size();
  *next++ = '"';
  if (!tail.empty()) *next++ = tail.front();
  if (value) {
    *next++ = '"';
    std::memcpy(next, value->data(), value->size());
    next += value->size();
    *next = '"';
  }
  size_ += size;
  need_comma_ = true;
}

void JsonWriter::key(JsonName name) {
  if (name.plain()) {
    plain(name.text(), ":");
  } else {
    const std::size_t first = next_escape(name.text(), 0);
    const std::size_t size = written_size(name.text(), first) + 1;
    char* at = separate(size);
    *write_escaped(at, name.text(), first) = ':';
    size_ += size;
  }
  need_comma_ = false;
}

// One scan finds the first escape; for most texts there is none, and the size is known.
void JsonWriter::string(std::string_view text) {
  const std::size_t first = next_escape(text, 0);
  if (first == text.size()) return plain(text, {});
  const std::size_t size = written_size(text, first);
  write_escaped(separate(size), text, first);
  size_ += size;
}

void JsonWriter::word(std::string_view text) {
  std::memcpy(separate(text.size()), text.data(), text.size());
  size_ += text.size();
}

void JsonWriter::boolean(bool value) {
  word(value ? "true" : "false");
}

void JsonWriter::unsigned_integer(std::uint64_t value) {
  constexpr std::size_t kMostDigits = 20;
  char* at = separate(kMostDigits);
  size_ += static_cast<std::size_t>(std::to_chars(at, at + kMostDigits, value).ptr - at);
}

void JsonWriter::null() {
  word("null");
}

void JsonWriter::string_member(JsonName name, std::string_view text) {
  if (name.plain() && next_escape(text, 0) == text.size()) {
    return plain(name.text(), ":", text);  // the common case, in one step
  }
  key(name);
  string(text);
}

void JsonWriter::boolean_member(JsonName name, bool value) {
  key(name);
  boolean(value);
}

void JsonWriter::integer_member(JsonName name, std::uint64_t value) {
  key(name);
  unsigned_integer(value);
}

std::span<char> JsonWriter::raw_value(std::size_t size) {
  char* at = separate(size);
  size_ += size;
  return {at, size};
}

}  // namespace larkspire::core
