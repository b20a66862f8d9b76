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

void write_escaped(std::string& out, std::string_view text, std::size_t first) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  std::size_t run = 0;
  for (std::size_t at = first; at < text.size(); at = next_escape(text, at + 1)) {
    const char escape = escape_of(text[at]);
    out.append(text.substr(run, at - run));
    run = at + 1;
    out += '\\';
    out += escape;
    if (escape == 'u') {
      const auto byte = static_cast<unsigned char>(text[at]);
      out += "00";
      out += kHex[byte >> 4];
      out += kHex[byte & 0xF];
    }
  }
  out.append(text.substr(run));
  out += '"';
}

}  // namespace

std::size_t json_string_size(std::string_view text) {
  return written_size(text, next_escape(text, 0));
}

void write_json_string(std::string& out, std::string_view text) {
  write_escaped(out, text, next_escape(text, 0));
}

JsonName::JsonName(std::string_view text)
    : text_(text), plain_(next_escape(text, 0) == text.size()) {}

JsonWriter::JsonWriter(std::size_t capacity_hint) {
  out_.reserve(capacity_hint);
}

void JsonWriter::grow(std::size_t extra) {
  SecretString bigger;
  bigger.reserve(std::max(out_.capacity() * 2, out_.size() + extra));
  bigger.append(out_);
  out_ = std::move(bigger);  // wipes the old buffer
}

void JsonWriter::separate(std::size_t value_size) {
  reserve(value_size + 1);
  if (need_comma_) out_ += ',';
  need_comma_ = true;
}

void JsonWriter::open(char bracket) {
  separate(1);
  out_ += bracket;
  need_comma_ = false;
}

void JsonWriter::close(char bracket) {
  reserve(1);
  out_ += bracket;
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

// Appends `,` when a value came before, then `"text"` and `tail` (at most one byte) in one step,
// then `"value"` when there is one; for texts that need no escape.
void JsonWriter::plain(std::string_view text, std::string_view tail,
                       std::optional<std::string_view> value) {
  const bool comma = need_comma_;
  const std::size_t value_size = value ? value->size() + 2 : 0;
  reserve(text.size() + 4 + value_size);
  const std::size_t at = out_.size();
  // within the capacity reserved
  out_.resize(at + comma + text.size() + 2 + tail.size() + value_size);
  char* next = out_.data() + at;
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
  need_comma_ = true;
}

void JsonWriter::key(JsonName name) {
  if (name.plain()) {
    plain(name.text(), ":");
  } else {
    const std::size_t first = next_escape(name.text(), 0);
    separate(written_size(name.text(), first) + 1);
    write_escaped(out_, name.text(), first);
    out_ += ':';
  }
  need_comma_ = false;
}

// One scan finds the first escape; for most texts there is none, and the size is known.
void JsonWriter::string(std::string_view text) {
  const std::size_t first = next_escape(text, 0);
  if (first == text.size()) return plain(text, {});
  separate(written_size(text, first));
  write_escaped(out_, text, first);
}

void JsonWriter::boolean(bool value) {
  separate(5);
  out_ += value ? "true" : "false";
}

void JsonWriter::unsigned_integer(std::uint64_t value) {
  char digits[20];
  const auto written = std::to_chars(digits, digits + sizeof digits, value);
  separate(static_cast<std::size_t>(written.ptr - digits));
  out_.append(digits, written.ptr);
}

void JsonWriter::null() {
  separate(4);
  out_ += "null";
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

std::string& JsonWriter::raw_value(std::size_t size) {
  separate(size);
  return out_;
}

}  // namespace larkspire::core
