#include "larkspire/core/unicode.hpp"

#include <gtest/gtest.h>
#include <unicode/uloc.h>

#include <string>

namespace larkspire::core {
namespace {

TEST(Unicode, TrimsWhiteSpaceByTheUnicodeProperty) {
  const std::pair<const char*, const char*> cases[] = {
      {"  a b  ", "a b"},
      {"\t\n\v\f\ra\r\n", "a"},
      {"\xC2\xA0x\xC2\xA0", "x"},                      // no-break space
      {"\xE3\x80\x80x\xE2\x80\xA8\xE2\x80\xA9", "x"},  // ideographic space, line/para separators
      {"\xC2\x85\xE1\x9A\x80x\xE2\x80\xAF\xE2\x81\x9F", "x"},      // next line, ogham, narrow, math
      {"\xE2\x80\x8Bx\xE2\x80\x8B", "\xE2\x80\x8Bx\xE2\x80\x8B"},  // zero-width space stays
      {"\xEF\xBB\xBFx", "\xEF\xBB\xBFx"},                          // so does a byte-order mark
      {"   ", ""},
      {"", ""},
      // Stray bytes are not white space and stop the trimming.
      {" \xFF x \xE2\x80", "\xFF x \xE2\x80"},
      {" \xE2\x80 ", "\xE2\x80"},
  };
  for (const auto& [text, expected] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(trim_unicode(text), expected);
  }
}

TEST(Unicode, LowerCasesFullyInTheRootLocale) {
  const std::pair<const char*, const char*> cases[] = {
      {"Hello WORLD", "hello world"},
      {"\xC4\xB0", "i\xCC\x87"},  // İ becomes i and a combining dot
      {"I", "i"},
      {"\xCE\x9F\xCE\x94\xCE\x9F\xCE\xA3", "\xCE\xBF\xCE\xB4\xCE\xBF\xCF\x82"},    // final sigma
      {"\xCE\xA3\xCE\x91\xCE\xA3 \xCE\xA3", "\xCF\x83\xCE\xB1\xCF\x82 \xCF\x83"},  // a lone Σ is σ
      {"\xE1\xBA\x9E", "\xC3\x9F"},  // capital sharp s
      {"\xC3\x84\xC3\x96\xC3\x9C", "\xC3\xA4\xC3\xB6\xC3\xBC"},
      {"\xD0\x9F\xD0\xA0\xD0\x98", "\xD0\xBF\xD1\x80\xD0\xB8"},  // Cyrillic
      {"A\xFF"
       "B\xE2\x82",
       "a\xFF"
       "b\xE2\x82"},  // stray bytes are kept
      {"", ""},
  };
  for (const auto& [text, expected] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(to_lower_unicode(text), expected);
  }
}

TEST(Unicode, LowerCasingIgnoresTheDefaultLocale) {
  const std::string saved = uloc_getDefault();
  for (const char* locale : {"tr", "az", "lt"}) {
    SCOPED_TRACE(locale);
    UErrorCode status = U_ZERO_ERROR;
    uloc_setDefault(locale, &status);
    ASSERT_TRUE(U_SUCCESS(status));
    EXPECT_EQ(to_lower_unicode("I"), "i");
    EXPECT_EQ(to_lower_unicode("\xC4\xB0"), "i\xCC\x87");
    EXPECT_EQ(to_lower_unicode("I\xCC\x80"), "i\xCC\x80");  // Lithuanian would add a dot
  }
  UErrorCode status = U_ZERO_ERROR;
  uloc_setDefault(saved.c_str(), &status);
}

TEST(Unicode, AsciiCaseMappingLeavesOtherLettersAlone) {
  EXPECT_EQ(to_upper_ascii("tab \xC3\xA9t\xC3\xA9 i"), "TAB \xC3\xA9T\xC3\xA9 I");
  EXPECT_EQ(to_lower_ascii("SHA256 \xC3\x89"), "sha256 \xC3\x89");
}

TEST(Unicode, WalksIllFormedUtf8ByMaximalSubparts) {
  struct Case {
    const char* text;
    std::vector<std::size_t> lengths;
    std::string well_formed;
  };
  const Case cases[] = {
      {"a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80",
       {1, 2, 3, 4},
       "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
      {"\xE2\x82"
       "a",
       {2, 1},
       "\xEF\xBF\xBD"
       "a"},                                                                // truncated sequence
      {"\xC0\xAF", {1, 1}, "\xEF\xBF\xBD\xEF\xBF\xBD"},                     // overlong
      {"\xED\xA0\x80", {1, 1, 1}, "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // surrogate
      {"\xF4\x90\x80\x80",
       {1, 1, 1, 1},
       "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // above U+10FFFF
      {"\xFF", {1}, "\xEF\xBF\xBD"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::string_view text = c.text;
    std::vector<std::size_t> lengths;
    for (std::size_t pos = 0; pos < text.size();) {
      const Utf8Char ch = utf8_char_at(text, pos);
      lengths.push_back(ch.length);
      pos += ch.length;
    }
    EXPECT_EQ(lengths, c.lengths);
    EXPECT_EQ(to_well_formed_utf8(text), c.well_formed);
    EXPECT_EQ(is_well_formed_utf8(text), c.well_formed == text);
  }
}

// The one converter between UTF-8 and UTF-16: the edges of each encoded length, and ill-formed
// input replaced per maximal subpart, as utf8_char_at reads it.
TEST(Unicode, ConvertsUtf8ToUtf16AtTheEdgesAndOverIllFormedSequences) {
  const std::u16string bad(1, u'\uFFFD');
  struct Case {
    const char* name;
    std::string utf8;
    std::u16string utf16;
  };
  const Case cases[] = {
      {"empty", "", u""},
      {"one byte", "\x01\x7F", u"\x01\x7F"},
      {"two bytes", "\xC2\x80\xDF\xBF", u"\u0080\u07FF"},
      {"three bytes", "\xE0\xA0\x80\xED\x9F\xBF\xEE\x80\x80\xEF\xBF\xBF",
       u"\u0800\uD7FF\uE000\uFFFF"},
      {"four bytes", "\xF0\x90\x80\x80\xF4\x8F\xBF\xBF", u"\U00010000\U0010FFFF"},
      {"overlong three bytes", "\xE0\x80\x80", bad + bad + bad},
      {"overlong two bytes", "\xC0\x80", bad + bad},
      {"overlong four bytes", "\xF0\x80\x80\x80", bad + bad + bad + bad},
      {"surrogate", "\xED\xA0\x80", bad + bad + bad},
      {"above U+10FFFF", "\xF4\x90\x80\x80", bad + bad + bad + bad},
      {"no lead byte", "\xF5\x80\xFF", bad + bad + bad},
      {"cut short before a letter", "\xE2\x82x", bad + u"x"},
      {"cut short at the end", "a\xF0\x9F\x98", u"a" + bad},
      {"stray continuation", "\x80\xBF", bad + bad},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(utf8_to_utf16(c.utf8), c.utf16);
    std::u16string streamed;
    for_each_utf16_unit(c.utf8, [&](char16_t unit) { streamed.push_back(unit); });
    EXPECT_EQ(streamed, c.utf16);
    // Back again: the well-formed text itself, the ill-formed one repaired.
    EXPECT_EQ(utf16_to_utf8(c.utf16), to_well_formed_utf8(c.utf8));
  }
}

TEST(Unicode, ConvertsUtf16ToUtf8PairingSurrogates) {
  const std::string bad = "\xEF\xBF\xBD";
  struct Case {
    std::u16string utf16;
    std::string utf8;
  };
  const Case cases[] = {
      {{0xD83D, 0xDE00}, "\xF0\x9F\x98\x80"},
      {{0xDBFF, 0xDFFF}, "\xF4\x8F\xBF\xBF"},
      {{0xD800}, bad},
      {{0xDC00}, bad},
      {{0xD800, u'a'}, bad + "a"},
      {{0xDC00, 0xD800}, bad + bad},
      {{0xD800, 0xD800, 0xDC00}, bad + "\xF0\x90\x80\x80"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.utf8);
    EXPECT_EQ(utf16_to_utf8(c.utf16), c.utf8);
  }
  // Fed a unit at a time, a high surrogate left waiting is told at the end.
  std::string out;
  Utf16ToUtf8 decoder(out);
  decoder.add(u'a');
  decoder.add(char16_t(0xD83D));
  EXPECT_EQ(out, "a");
  EXPECT_TRUE(decoder.finish());
  EXPECT_EQ(out, "a" + bad);
  EXPECT_FALSE(decoder.finish());

  EXPECT_EQ(utf16_units(U'\U0001F600').count, 2u);
  EXPECT_EQ(utf16_units(0xD800).units[0], u'\uFFFD');
  EXPECT_EQ(utf16_units(0x110000).units[0], u'\uFFFD');
}

// Long texts are passed over a word at a time: a bad byte is replaced wherever it falls, and the
// well-formed bytes around it are kept.
TEST(Unicode, ReplacesBadBytesAnywhereInLongTexts) {
  const std::string plain = "0123456789abcdef\xC3\xA9xyz";  // 21 bytes
  const std::string bad = "\xEF\xBF\xBD";
  for (std::size_t offset = 0; offset <= plain.size(); ++offset) {
    SCOPED_TRACE(offset);
    const std::string text = plain.substr(0, offset) + "\xFF" + plain.substr(offset);
    // Inside the two-byte character its lead and its continuation byte are stray as well.
    const std::string expected = offset == 17
                                     ? plain.substr(0, 16) + bad + bad + bad + plain.substr(18)
                                     : plain.substr(0, offset) + bad + plain.substr(offset);
    EXPECT_EQ(to_well_formed_utf8(text), expected);
    EXPECT_FALSE(is_well_formed_utf8(text));
  }
  EXPECT_EQ(to_well_formed_utf8(plain + plain), plain + plain);
}

}  // namespace
}  // namespace larkspire::core
