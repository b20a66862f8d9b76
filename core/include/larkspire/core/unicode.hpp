#pragma once
// Unicode helpers on UTF-8 text: reading characters, conversion to and from UTF-16, White_Space
// trimming, full lower-casing in the root locale, and ASCII-only case mapping for names that are
// compared by ASCII case alone.
//
// Ill-formed UTF-8 never stops these functions. Trimming and case mapping count an ill-formed
// sequence as a character that is not white space and has no case, and keep its bytes as they
// are; conversion to UTF-16 makes it one U+FFFD per maximal subpart, as utf8_char_at reads it.

#include <cstddef>
#include <string>
#include <string_view>

namespace larkspire::core {

// One character read from UTF-8 text. An ill-formed sequence yields U+FFFD with well_formed false
// and the length of its maximal subpart (at least 1), so walking always advances.
struct Utf8Char {
  char32_t code_point = 0;
  std::size_t length = 0;
  bool well_formed = false;
};

// The character that starts at byte `pos`; `pos` must be below text.size().
Utf8Char utf8_char_at(std::string_view text, std::size_t pos);

// Whether the text is well-formed UTF-8.
bool is_well_formed_utf8(std::string_view text);

// The text with every ill-formed sequence replaced by U+FFFD. The append form writes into `out`,
// which never has to grow when it has room for three times the text (a secret buffer, say).
std::string to_well_formed_utf8(std::string_view text);
void append_well_formed_utf8(std::string& out, std::string_view text);

// Appends the code point in UTF-8; surrogates and values above U+10FFFF become U+FFFD.
void append_utf8(std::string& out, char32_t code_point);

// UTF-16: a high surrogate followed by a low one stands for one code point from U+10000 on;
// any other surrogate is unpaired.
inline bool is_high_surrogate(char32_t unit) {
  return unit >= 0xD800 && unit <= 0xDBFF;
}
inline bool is_low_surrogate(char32_t unit) {
  return unit >= 0xDC00 && unit <= 0xDFFF;
}
// The code point of a high and a low surrogate.
inline char32_t surrogate_pair_value(char32_t high, char32_t low) {
  return 0x10000 + ((high - 0xD800) << 10) + (low - 0xDC00);
}

// The UTF-16 units of a code point: one below U+10000, else a high and a low surrogate.
// Surrogates and values above U+10FFFF become U+FFFD.
struct Utf16Units {
  char16_t units[2] = {};
  std::size_t count = 0;
};
Utf16Units utf16_units(char32_t code_point);

// Calls emit(unit) for each UTF-16 unit of the UTF-8 text, without a copy of the text (which
// may be a secret).
template <typename Emit>
void for_each_utf16_unit(std::string_view text, Emit&& emit) {
  for (std::size_t pos = 0; pos < text.size();) {
    const Utf8Char c = utf8_char_at(text, pos);
    pos += c.length;
    const Utf16Units units = utf16_units(c.code_point);
    for (std::size_t i = 0; i < units.count; ++i) emit(units.units[i]);
  }
}

std::u16string utf8_to_utf16(std::string_view text);

// UTF-16 units, fed one at a time, appended to `out` as UTF-8; an unpaired surrogate becomes
// U+FFFD.
class Utf16ToUtf8 {
 public:
  explicit Utf16ToUtf8(std::string& out) : out_(out) {}
  void add(char16_t unit);
  // At the end of the units: a high surrogate still waiting becomes U+FFFD. Answers whether
  // one was waiting.
  bool finish();

 private:
  std::string& out_;
  char16_t high_ = 0;
};

std::string utf16_to_utf8(std::u16string_view text);

// The Unicode White_Space property (U+0009 to U+000D, U+0020, U+0085, U+00A0, U+1680, U+2000 to
// U+200A, U+2028, U+2029, U+202F, U+205F, U+3000).
bool is_unicode_white_space(char32_t code_point);

// The text without White_Space characters at either end, as a view into `text`.
std::string_view trim_unicode(std::string_view text);

// The full Unicode lower-case mapping without locale tailoring (the root locale, whatever the
// process's default locale is): a character may become several, and capital sigma becomes final
// sigma at the end of a word.
std::string to_lower_unicode(std::string_view text);

// Only a to z become A to Z (and back); every other byte stays.
std::string to_upper_ascii(std::string_view text);
std::string to_lower_ascii(std::string_view text);

}  // namespace larkspire::core
