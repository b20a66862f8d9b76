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
