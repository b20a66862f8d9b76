#pragma once
// Unicode helpers on UTF-8 text: White_Space trimming, full lower-casing in the root locale, and
// ASCII-only case mapping for names that are compared by ASCII case alone.
//
// Ill-formed UTF-8 never stops these functions: an ill-formed sequence counts as a character that
// is not white space and has no case, and its bytes are kept as they are.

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
