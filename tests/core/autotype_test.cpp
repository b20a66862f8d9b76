/*
 * Checks the auto-type template parser and the window-title matcher against tables of cases, each
 * giving an input and the exact expected result. parse_autotype takes a template and an
 * AutotypeValues of username, password and an optional one-time code. It returns either a list of
 * AutotypeStep variants (text, key or delay) or a CoreError. title_matches returns a bool for a
 * pattern and a title. SCOPED_TRACE tags every failure with the case's input, so the failing row
 * can be found.
 */
#include "larkspire/core/autotype.hpp"

#include <gtest/gtest.h>

#include <string>

namespace larkspire::core {
namespace {

// Wraps a literal in a text step so the expected lists have the parser's own type; EXPECT_EQ on
// whole vectors relies on AutotypeStep equality, including the SecretString inside.
AutotypeStep text(const char* t) {
  return AutotypeText{SecretString(t)};
}
AutotypeStep delay(std::uint64_t ms) {
  return AutotypeDelay{ms};
}

TEST(Autotype, ExpandsTemplates) {
  // The password holds a literal {TAB} to show that substituted values are typed as text and never
  // parsed again as placeholders; the third field is the one-time code.
  const AutotypeValues values{"u", "p{TAB}", std::string_view("123456")};
  struct Case {
    const char* template_text;
    std::vector<AutotypeStep> steps;
  };
  // Each row pins one parser rule. Text from values and literals that sit next to each other
  // merges into one step, so {USERNAME}/{PASSWORD} gives the single step u/p{TAB}. A lone } is
  // plain text, and names ignore case and white space inside the braces. An empty template gives
  // no steps. Delays above 10000 ms are clamped, so 20000 and the largest 64-bit value both become
  // 10000, while many leading zeros still read as 7.
  const Case cases[] = {
      {"{USERNAME}{TAB}{PASSWORD}{ENTER}",
       {text("u"), AutotypeKey::Tab, text("p{TAB}"), AutotypeKey::Enter}},
      {"{USERNAME}/{PASSWORD}", {text("u/p{TAB}")}},
      {"a}b", {text("a}b")}},
      {"{LEFTBRACE}x{RIGHTBRACE}", {text("{x}")}},
      {"{TAB}", {AutotypeKey::Tab}},
      {"", {}},
      {"  ", {text("  ")}},
      {"{TOTP}", {text("123456")}},
      {" {tab} ", {text(" "), AutotypeKey::Tab, text(" ")}},
      {"{ bksp }{Backspace}{del}{DELETE}{esc}{Escape}{space}",
       {AutotypeKey::Backspace, AutotypeKey::Backspace, AutotypeKey::Delete, AutotypeKey::Delete,
        AutotypeKey::Escape, AutotypeKey::Escape, AutotypeKey::Space}},
      {"{up}{DOWN}{Left}{right}{home}{end}",
       {AutotypeKey::Up, AutotypeKey::Down, AutotypeKey::Left, AutotypeKey::Right,
        AutotypeKey::Home, AutotypeKey::End}},
      {"\xC2\xA0{\xE3\x80\x80Tab\xC2\xA0}", {text("\xC2\xA0"), AutotypeKey::Tab}},
      // Delays: optional "+", space optional, capped at 10 s.
      {"{DELAY 500}{delay500}{DELAY +500}{ delay\xC2\xA0"
       "500 }",
       {delay(500), delay(500), delay(500), delay(500)}},
      {"{DELAY 0}{DELAY 20000}{DELAY 18446744073709551615}{DELAY 00000000000000000000007}",
       {delay(0), delay(10000), delay(10000), delay(7)}},
      {"a{DELAY 10}b", {text("a"), delay(10), text("b")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.template_text);
    const auto steps = parse_autotype(c.template_text, values);
    // The error text is printed when parsing fails, and ASSERT stops this case before the step
    // comparison, which would dereference an empty result.
    ASSERT_TRUE(steps.has_value()) << core_error_text(steps.error());
    EXPECT_EQ(*steps, c.steps);
  }
}

TEST(Autotype, EmptyValuesLeaveNoEmptyTextSteps) {
  const AutotypeValues empty{"", "", std::string_view("")};
  // Empty username, password and code add nothing, so only the two key steps remain and no empty
  // text step is left between them.
  const auto steps = parse_autotype("{USERNAME}{TAB}{PASSWORD}{TOTP}{ENTER}{PASSWORD}", empty);
  ASSERT_TRUE(steps.has_value());
  EXPECT_EQ(*steps, (std::vector<AutotypeStep>{AutotypeKey::Tab, AutotypeKey::Enter}));
}

TEST(Autotype, LongTextsAreGatheredIntoOneStep) {
  const std::string password(1000, 'p');
  std::string template_text;
  for (int i = 0; i < 50; ++i) template_text += "{PASSWORD}-";
  // Fifty copies of a 1000-character password, each followed by a dash, give 50 × 1001 characters,
  // all merged into one text step because no key or delay breaks the run.
  const auto steps = parse_autotype(template_text, {"u", password, std::nullopt});
  ASSERT_TRUE(steps.has_value());
  ASSERT_EQ(steps->size(), 1u);
  EXPECT_EQ(std::get<AutotypeText>(steps->front()).text.size(), 50u * 1001);
}

TEST(Autotype, RefusesInTemplateOrder) {
  const AutotypeValues no_code{"u", "p", std::nullopt};
  // Only the first fault met left to right is reported: in {FOO}{ the unknown name wins over the
  // later unclosed brace, and in {USERNAME}{TOTP} the missing code is only reported when {TOTP} is
  // reached. The name in the message is upper-cased and trimmed. A delay must be a bare unsigned
  // number with at most one plus sign. One past the 64-bit maximum is refused rather than clamped.
  const std::pair<const char*, const char*> cases[] = {
      {"x{TAB", "a \"{\" is never closed"},
      {"{TAB}{", "a \"{\" is never closed"},
      {"{FOO}{", "unknown placeholder {FOO}"},
      {"{ foo }", "unknown placeholder {FOO}"},
      {"{}", "unknown placeholder {}"},
      {"{ }", "unknown placeholder {}"},
      {"{Return}", "unknown placeholder {RETURN}"},
      {"x{{TAB}", "unknown placeholder {{TAB}"},
      {"{\xC3\xA9t\xC3\xA9}", "unknown placeholder {\xC3\xA9T\xC3\xA9}"},
      {"{DELAY}", "unknown placeholder {DELAY}"},
      {"{DELAY -5}", "unknown placeholder {DELAY -5}"},
      {"{DELAY 5ms}", "unknown placeholder {DELAY 5MS}"},
      {"{DELAY +}", "unknown placeholder {DELAY +}"},
      {"{DELAY ++5}", "unknown placeholder {DELAY ++5}"},
      {"{DELAY 18446744073709551616}", "unknown placeholder {DELAY 18446744073709551616}"},
      {"{DELAYED}", "unknown placeholder {DELAYED}"},
      {"{USERNAME}{TOTP}", "{TOTP} is used but the item has no one-time code"},
  };
  for (const auto& [template_text, error] : cases) {
    SCOPED_TRACE(template_text);
    const auto steps = parse_autotype(template_text, no_code);
    ASSERT_FALSE(steps.has_value());
    EXPECT_EQ(steps.error(), CoreError::autotype(error));
  }
  // The helper's error must read the same as the one the parser gives, with the auto-type prefix
  // added by core_error_text.
  EXPECT_EQ(core_error_text(no_totp_code_error()),
            "invalid auto-type sequence: {TOTP} is used but the item has no one-time code");
}

TEST(TitlePattern, MatchesCaseInsensitivelyWithStars) {
  struct Case {
    const char* pattern;
    const char* title;
    bool matches;
  };
  // A pattern that is blank after trimming never matches, while a lone star matches even an empty
  // title. Without stars the pattern may match anywhere in the title, as login does inside Bank
  // Login - Browser. With stars the pattern is anchored at both ends, so bank* must start the
  // title and *login must end it. Case folding is full lower-casing, so some strings only become
  // equal after one character lowers to two.
  const Case cases[] = {
      {"  Foo ", "my foo app", true},
      {"", "anything", false},
      {"   ", "   ", false},
      {"\xE3\x80\x80\xC2\xA0", "x", false},  // blank by Unicode white space
      {"*", "", true},
      {"*", "Bank login", true},
      {"**", "", true},
      {"*login", "Bank login", true},
      {"*login", "Bank login ", false},  // the title is not trimmed
      {"a*b", "ab", true},
      {"a*b", "axxb", true},
      {"a*b", "ba", false},
      {"a*b", "a", false},
      {"a*a", "a", false},
      {"a*a", "aa", true},
      {"*x*y*", "..x..y..", true},
      {"*x*y*", "..y..x..", false},
      {"A**B", "axb", true},
      {"A**B", "ab", true},
      {"bank*", "BANK of x", true},
      {"bank*", "my bank", false},
      {"*a*a*a*", "banana", true},
      {"*a*a*a*a*", "banana", false},
      {"login", "Bank Login - Browser", true},
      // Full lower-casing in the root locale.
      {"\xC4\xB0stanbul", "\xC4\xB0STANBUL hotels", true},  // İ lowers to i + U+0307
      {"istanbul", "\xC4\xB0stanbul", false},
      {"i\xCC\x87stanbul", "\xC4\xB0stanbul", true},
      {"I", "i", true},  // not Turkish dotless ı
      {"\xCE\x9F\xCE\x94\xCE\x9F\xCE\xA3", "\xCE\xBF\xCE\xB4\xCE\xBF\xCF\x82", true},  // ΟΔΟΣ, οδος
      {"\xCE\xBF\xCE\xB4\xCE\xBF\xCF\x82 *", "\xCE\x9F\xCE\x94\xCE\x9F\xCE\xA3 X", true},
      {"\xCE\xBF\xCE\xB4\xCE\xBF\xCF\x83", "\xCE\x9F\xCE\x94\xCE\x9F\xCE\xA3", false},
      {"STRA\xC3\x9F"
       "E",
       "stra\xC3\x9F"
       "e",
       true},
      {"\xC3\x84rger*", "\xC3\xA4RGER", true},
      {"a\xFF", "A\xFF!", true},  // stray bytes compare as they are
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "pattern '" << c.pattern << "', title '" << c.title
                                      << "'");
    EXPECT_EQ(title_matches(c.pattern, c.title), c.matches);
  }
}

}  // namespace
}  // namespace larkspire::core
