// Strings: one checking pass that finds the closing quote (escapes and UTF-8 included), and a
// decoding pass only for strings that hold escapes.
//
// Where string errors are placed: at the offending byte (a control character, the character
// after a backslash, a bad hex digit, the byte that makes a UTF-8 sequence invalid, the character
// that should have begun the second half of a surrogate pair), at the last hex digit of an
// escape that is a lone surrogate, and at the input's last character when it ends inside the
// string.

#include <array>
#include <cstring>

#include "larkspire/core/byte_scan.hpp"
#include "larkspire/core/json_reader.hpp"
#include "larkspire/core/unicode.hpp"

namespace larkspire::core {

namespace {

enum ByteClass : std::uint8_t { kPlain, kQuote, kBackslash, kControl, kNonAscii };

constexpr std::array<std::uint8_t, 256> make_byte_classes() {
  std::array<std::uint8_t, 256> classes{};
  for (int b = 0; b < 256; ++b) {
    if (b < 0x20)
      classes[b] = kControl;
    else if (b == '"')
      classes[b] = kQuote;
    else if (b == '\\')
      classes[b] = kBackslash;
    else if (b >= 0x80)
      classes[b] = kNonAscii;
    else
      classes[b] = kPlain;
  }
  return classes;
}

constexpr std::array<std::uint8_t, 256> kByteClass = make_byte_classes();

// The end of the run of plain bytes that starts at `at`.
std::size_t plain_run_end(const unsigned char* bytes, std::size_t at, std::size_t end) {
  return detail::find_json_special<true>(reinterpret_cast<const char*>(bytes), at, end);
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Four hex digits known to be valid.
std::uint32_t hex4(std::string_view digits) {
  std::uint32_t unit = 0;
  for (char c : digits.substr(0, 4)) unit = (unit << 4) | static_cast<std::uint32_t>(hex_value(c));
  return unit;
}

}  // namespace

JsonResult<std::uint32_t> JsonReader::read_hex4(std::size_t at) const {
  std::uint32_t unit = 0;
  for (std::size_t k = at; k < at + 4; ++k) {
    if (k == end_) return fail(error_at(end_, "EOF while parsing a string"));
    const int digit = hex_value(text_[k]);
    if (digit < 0) return fail(error_at(k + 1, "invalid escape"));
    unit = (unit << 4) | static_cast<std::uint32_t>(digit);
  }
  return unit;
}

// Checks the escape at `backslash`; answers the index after it.
JsonResult<std::size_t> JsonReader::check_escape(std::size_t backslash) const {
  const std::size_t at = backslash + 1;
  if (at == end_) return fail(error_at(end_, "EOF while parsing a string"));
  switch (text_[at]) {
    case '"':
    case '\\':
    case '/':
    case 'b':
    case 'f':
    case 'n':
    case 'r':
    case 't':
      return at + 1;
    case 'u':
      break;
    default:
      return fail(error_at(at + 1, "invalid escape"));
  }
  auto unit = LARKSPIRE_TRY(read_hex4(at + 1));
  std::size_t next = at + 5;
  if (is_low_surrogate(unit)) {
    return fail(error_at(next, "lone leading surrogate in hex escape"));
  }
  if (!is_high_surrogate(unit)) return next;
  for (char expected : {'\\', 'u'}) {
    if (next == end_) return fail(error_at(end_, "EOF while parsing a string"));
    if (text_[next] != expected) return fail(error_at(next + 1, "unexpected end of hex escape"));
    ++next;
  }
  auto second = LARKSPIRE_TRY(read_hex4(next));
  next += 4;
  if (!is_low_surrogate(second)) {
    return fail(error_at(next, "lone leading surrogate in hex escape"));
  }
  return next;
}

// Checks the UTF-8 sequence that starts at `lead`; answers the index after it.
JsonResult<std::size_t> JsonReader::check_utf8(std::size_t lead) const {
  const auto byte = [&](std::size_t at) { return static_cast<std::uint8_t>(text_[at]); };
  const std::uint8_t first = byte(lead);
  if (first < 0xC2 || first > 0xF4) return fail(error_at(lead + 1, "invalid unicode code point"));
  const std::size_t continuations = first < 0xE0 ? 1 : first < 0xF0 ? 2 : 3;
  // The second byte's range excludes overlong forms, surrogates and code points above U+10FFFF.
  std::uint8_t low = 0x80;
  std::uint8_t high = 0xBF;
  if (first == 0xE0) low = 0xA0;
  if (first == 0xED) high = 0x9F;
  if (first == 0xF0) low = 0x90;
  if (first == 0xF4) high = 0x8F;
  for (std::size_t k = 1; k <= continuations; ++k) {
    const std::size_t at = lead + k;
    if (at == end_) return fail(error_at(end_, "EOF while parsing a string"));
    if (byte(at) < low || byte(at) > high) {
      return fail(error_at(at + 1, "invalid unicode code point"));
    }
    low = 0x80;
    high = 0xBF;
  }
  return lead + continuations + 1;
}

JsonResult<JsonRawString> JsonReader::read_raw_string_from(std::size_t begin, std::size_t special) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text_.data());
  std::size_t at = special;
  bool escaped = false;
  for (;;) {
    if (at == end_) return fail(error_at(end_, "EOF while parsing a string"));
    switch (kByteClass[bytes[at]]) {
      case kQuote:
        pos_ = at + 1;
        mark_ = pos_;
        return JsonRawString{text_.substr(begin, at - begin), escaped};
      case kBackslash: {
        escaped = true;
        auto next = LARKSPIRE_TRY(check_escape(at));
        at = next;
        break;
      }
      case kControl:
        return fail(
            error_at(at + 1, "control character (\\u0000-\\u001F) found while parsing a string"));
      default: {
        auto next = LARKSPIRE_TRY(check_utf8(at));
        at = next;
        break;
      }
    }
    at = plain_run_end(bytes, at, end_);
  }
}

JsonResult<std::string_view> JsonReader::read_string(std::string& scratch) {
  auto raw = LARKSPIRE_TRY(read_raw_string());
  if (!raw.escaped) return raw.raw;
  scratch.clear();
  scratch.reserve(raw.raw.size());
  raw.decode_into(scratch);
  return std::string_view(scratch);
}

void JsonRawString::decode_into(std::string& out) const {
  std::size_t at = 0;
  while (at < raw.size()) {
    const std::size_t backslash = raw.find('\\', at);
    out.append(raw.substr(at, backslash - at));
    if (backslash == std::string_view::npos) return;
    const char kind = raw[backslash + 1];
    at = backslash + 2;
    switch (kind) {
      case 'b':
        out += '\b';
        break;
      case 'f':
        out += '\f';
        break;
      case 'n':
        out += '\n';
        break;
      case 'r':
        out += '\r';
        break;
      case 't':
        out += '\t';
        break;
      case 'u': {
        std::uint32_t code_point = hex4(raw.substr(at));
        at += 4;
        if (is_high_surrogate(code_point)) {
          // The check has made sure a trailing "\uXXXX" follows.
          const std::uint32_t trailing = hex4(raw.substr(at + 2));
          at += 6;
          code_point = surrogate_pair_value(code_point, trailing);
        }
        append_utf8(out, code_point);
        break;
      }
      default:
        out += kind;
        break;  // '"', '\\' and '/'
    }
  }
}

}  // namespace larkspire::core
