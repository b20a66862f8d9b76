/*
 * UTF-8 helpers built on ICU. They decode one character at a time, check well-formedness, repair
 * ill-formed text with U+FFFD, encode code points as UTF-8 or UTF-16, convert between the two
 * encodings, trim Unicode white space and lower-case text. The scanning functions here all decode
 * through utf8_char_at, so an ill-formed sequence is skipped by the same length and replaced the
 * same way everywhere. Wherever a code point is encoded, surrogates and values above U+10FFFF
 * become U+FFFD.
 */
#include "larkspire/core/unicode.hpp"

#include <unicode/bytestream.h>
#include <unicode/casemap.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <cstdint>

#include "larkspire/core/byte_scan.hpp"

namespace larkspire::core {

namespace {

constexpr char32_t kReplacement = 0xFFFD;
// ICU takes lengths as 32-bit numbers; longer texts are mapped in pieces of at most this size.
constexpr std::size_t kCaseMapPiece = std::size_t{1} << 30;

}  // namespace

Utf8Char utf8_char_at(std::string_view text, std::size_t pos) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  std::int64_t i = static_cast<std::int64_t>(pos);
  const std::int64_t length = static_cast<std::int64_t>(text.size());
  UChar32 c = 0;
  // U8_NEXT advances i past the character, or past the bytes of an ill-formed sequence. For an
  // ill-formed sequence it also sets c to a negative value.
  U8_NEXT(bytes, i, length, c);
  const auto consumed = static_cast<std::size_t>(i) - pos;
  // The consumed length is returned even for ill-formed input, so callers step over the bad bytes
  // and cannot loop on them.
  if (c < 0) return {kReplacement, consumed, false};
  return {static_cast<char32_t>(c), consumed, true};
}

bool is_well_formed_utf8(std::string_view text) {
  for (std::size_t pos = 0; pos < text.size();) {
    const auto byte = static_cast<unsigned char>(text[pos]);
    if (byte < 0x80) {
      ++pos;
      continue;
    }
    const Utf8Char c = utf8_char_at(text, pos);
    if (!c.well_formed) return false;
    pos += c.length;
  }
  return true;
}

std::string to_well_formed_utf8(std::string_view text) {
  std::string out;
  // Well-formed text needs only its own size. Otherwise each bad sequence of at least one byte can
  // grow to the three bytes of U+FFFD, so three times the size is enough.
  out.reserve(is_well_formed_utf8(text) ? text.size() : text.size() * 3);
  append_well_formed_utf8(out, text);
  return out;
}

void append_well_formed_utf8(std::string& out, std::string_view text) {
  std::size_t run = 0;  // where the well-formed bytes not yet appended begin
  std::size_t pos = 0;
  while (pos < text.size()) {
    // ASCII a word at a time: server answers are mostly ASCII.
    while (text.size() - pos >= 8 && (detail::load_word(&text[pos]) & detail::kHighBits) == 0) {
      pos += 8;
    }
    if (pos == text.size()) break;
    if (static_cast<unsigned char>(text[pos]) < 0x80) {
      ++pos;
      continue;
    }
    const Utf8Char c = utf8_char_at(text, pos);
    if (!c.well_formed) {
      // The good bytes before the bad sequence are flushed first, then its replacement is written.
      // Moving run past the sequence means those bytes are never copied.
      out.append(text.substr(run, pos - run));
      append_utf8(out, kReplacement);
      run = pos + c.length;
    }
    pos += c.length;
  }
  // Appends the tail after the last replacement, or the whole text when nothing was replaced.
  out.append(text.substr(run));
}

void append_utf8(std::string& out, char32_t code_point) {
  if ((code_point >= 0xD800 && code_point <= 0xDFFF) || code_point > 0x10FFFF) {
    code_point = kReplacement;
  }
  // For example, U+20AC needs three bytes: E2 82 AC.
  if (code_point < 0x80) {
    out.push_back(static_cast<char>(code_point));
  } else if (code_point < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (code_point >> 6)));
    out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
  } else if (code_point < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (code_point >> 12)));
    out.push_back(static_cast<char>(0x80 | ((code_point >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (code_point >> 18)));
    out.push_back(static_cast<char>(0x80 | ((code_point >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((code_point >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
  }
}

Utf16Units utf16_units(char32_t code_point) {
  if ((code_point >= 0xD800 && code_point <= 0xDFFF) || code_point > 0x10FFFF) {
    code_point = kReplacement;
  }
  if (code_point < 0x10000) return {{static_cast<char16_t>(code_point), 0}, 1};
  // Above U+FFFF, the value minus 0x10000 is split into two 10-bit halves. For U+1F600 the offset
  // is 0xF600, giving the units D83D and DE00.
  const char32_t offset = code_point - 0x10000;
  return {{static_cast<char16_t>(0xD800 + (offset >> 10)),
           static_cast<char16_t>(0xDC00 + (offset & 0x3FF))},
          2};
}

std::u16string utf8_to_utf16(std::string_view text) {
  std::u16string out;
  // UTF-16 never needs more units than the UTF-8 text has bytes.
  out.reserve(text.size());
  for_each_utf16_unit(text, [&](char16_t unit) { out.push_back(unit); });
  return out;
}

void Utf16ToUtf8::add(char16_t unit) {
  // high_ holds a pending high surrogate, with 0 meaning none. This works because no high
  // surrogate has the value 0.
  if (high_ != 0) {
    const char16_t high = high_;
    high_ = 0;
    if (is_low_surrogate(unit)) {
      append_utf8(out_, surrogate_pair_value(high, unit));
      return;
    }
    append_utf8(out_, kReplacement);  // and the unit is read afresh
  }
  if (is_high_surrogate(unit)) {
    high_ = unit;
  } else {
    append_utf8(out_, unit);  // a lone low surrogate becomes U+FFFD there
  }
}

bool Utf16ToUtf8::finish() {
  // An unpaired high surrogate is written as U+FFFD and the state is reset, so the decoder can be
  // reused. The return value says whether one was pending.
  const bool waiting = high_ != 0;
  if (waiting) append_utf8(out_, kReplacement);
  high_ = 0;
  return waiting;
}

std::string utf16_to_utf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  Utf16ToUtf8 decoder(out);
  for (char16_t unit : text) decoder.add(unit);
  decoder.finish();
  return out;
}

bool is_unicode_white_space(char32_t code_point) {
  return u_isUWhiteSpace(static_cast<UChar32>(code_point)) != 0;
}

std::string_view trim_unicode(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    const Utf8Char c = utf8_char_at(text, begin);
    // Ill-formed bytes count as content, so trimming stops at them at either end.
    if (!c.well_formed || !is_unicode_white_space(c.code_point)) break;
    begin += c.length;
  }
  // One forward walk: the end is just after the last character that is not white space.
  std::size_t end = begin;
  for (std::size_t pos = begin; pos < text.size();) {
    const Utf8Char c = utf8_char_at(text, pos);
    pos += c.length;
    if (!c.well_formed || !is_unicode_white_space(c.code_point)) end = pos;
  }
  return text.substr(begin, end - begin);
}

std::string to_lower_unicode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  icu::StringByteSink<std::string> sink(&out);
  while (!text.empty()) {
    std::size_t piece = text.size();
    if (piece > kCaseMapPiece) {
      piece = kCaseMapPiece;
      while (piece > 0 && (static_cast<unsigned char>(text[piece]) & 0xC0) == 0x80) --piece;
    }
    const std::size_t mapped_from = out.size();
    UErrorCode status = U_ZERO_ERROR;
    // "" is the root locale; a null locale would be the process's default.
    icu::CaseMap::utf8ToLower("", 0, icu::StringPiece(text.data(), static_cast<int32_t>(piece)),
                              sink, nullptr, status);
    // ICU fails here only when memory runs out; keep the piece with its ASCII letters lowered.
    if (U_FAILURE(status)) {
      // Whatever the failed call appended is removed before the ASCII fallback is added.
      out.resize(mapped_from);
      out.append(to_lower_ascii(text.substr(0, piece)));
    }
    text.remove_prefix(piece);
  }
  return out;
}

std::string to_upper_ascii(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

std::string to_lower_ascii(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

}  // namespace larkspire::core
