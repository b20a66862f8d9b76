/*
 * Exercises JsonReader through its pull interface and through the skip_document and parse_json
 * paths, checking exact error messages and line/column positions, the nesting limit, string
 * escapes and UTF-8 checks, how numbers are classified, and rereading a saved span. Each malformed
 * input is run through both skipping and parsing, so the two paths must report the same JsonError.
 * The pull-style tests call peek before each value is read, begin_array and then next_element
 * before each element, and finish after the top-level value.
 */
#include "larkspire/core/json_reader.hpp"

#include <gtest/gtest.h>

#include <string>

#include "larkspire/core/json_value.hpp"

namespace larkspire::core {
namespace {

// One malformed document with its expected message and 1-based line and column. Column 0 on the
// empty input means no character was examined at all.
struct SyntaxCase {
  std::string input;
  std::string message;
  std::uint64_t line;
  std::uint64_t column;
};

// Every syntax text, with the position of the last character examined.
const SyntaxCase kSyntaxCases[] = {
    {"", "EOF while parsing a value", 1, 0},
    {"[1,", "EOF while parsing a value", 1, 3},
    {"{\"a\":1,", "EOF while parsing a value", 1, 7},
    {"tru", "EOF while parsing a value", 1, 3},
    {"-", "EOF while parsing a value", 1, 1},
    {"1e+", "EOF while parsing a value", 1, 3},
    {"[1,\n", "EOF while parsing a value", 1, 4},  // a line feed ends its own line
    {"[", "EOF while parsing a list", 1, 1},
    {"[1,2", "EOF while parsing a list", 1, 4},
    {"{", "EOF while parsing an object", 1, 1},
    {"{\"a\"", "EOF while parsing an object", 1, 4},
    {"{\"a\":1", "EOF while parsing an object", 1, 6},
    {"\"abc", "EOF while parsing a string", 1, 4},
    {"\"\\", "EOF while parsing a string", 1, 2},
    {"\"\\u12", "EOF while parsing a string", 1, 5},
    {"\"\\ud800\\", "EOF while parsing a string", 1, 8},
    {"\"\xe2\x82", "EOF while parsing a string", 1, 3},
    {"{\"a\" 1}", "expected `:`", 1, 6},
    {"{\n  \"a\" 1}", "expected `:`", 2, 7},
    {"[1 2]", "expected `,` or `]`", 1, 4},
    {"[[] 1]", "expected `,` or `]`", 1, 5},
    {"{\"a\":1 \"b\":2}", "expected `,` or `}`", 1, 8},
    {"nulx", "expected ident", 1, 4},
    {"trUe", "expected ident", 1, 3},
    {"?", "expected value", 1, 1},
    {"[,1]", "expected value", 1, 2},
    {"{\"a\":}", "expected value", 1, 6},
    {"\xef\xbb\xbf{}", "expected value", 1, 1},
    {"\f1", "expected value", 1, 1},
    {"\"\\x\"", "invalid escape", 1, 3},
    {"\"\\u12G4\"", "invalid escape", 1, 6},
    {"\"\\u12\"", "invalid escape", 1, 6},
    {"01", "invalid number", 1, 2},
    {"-a", "invalid number", 1, 2},
    {"1.e", "invalid number", 1, 3},
    {"[1.]", "invalid number", 1, 4},
    {"1e400", "number out of range", 1, 5},
    {"[-1.5e99999999999999999999]", "number out of range", 1, 26},
    {"\"\xff\"", "invalid unicode code point", 1, 2},
    {"\"\xc0\xaf\"", "invalid unicode code point", 1, 2},
    {"\"\xe2\x82\"", "invalid unicode code point", 1, 4},
    {"\"\xed\xa0\x80\"", "invalid unicode code point", 1, 3},
    {"\"\xf4\x90\x80\x80\"", "invalid unicode code point", 1, 3},
    {"\"\\udc00\"", "lone leading surrogate in hex escape", 1, 7},
    {"\"\\ud800\\u0041\"", "lone leading surrogate in hex escape", 1, 13},
    {"\"\\ud800x\"", "unexpected end of hex escape", 1, 8},
    {"\"\\ud800\\x\"", "unexpected end of hex escape", 1, 9},
    {"[1,]", "trailing comma", 1, 4},
    {"{\"a\":1,}", "trailing comma", 1, 8},
    {"1 2", "trailing characters", 1, 3},
    {"[\n1\n]]", "trailing characters", 3, 2},
    {std::string(128, '['), "recursion limit exceeded", 1, 128},
    {"\"a\x01\"", "control character (\\u0000-\\u001F) found while parsing a string", 1, 3},
    {"\"a\nb\"", "control character (\\u0000-\\u001F) found while parsing a string", 1, 3},
    {"{1:2}", "expected `\"`", 1, 2},
    {"{\"a\":1,2}", "expected `\"`", 1, 8},
};

// Checks a whole document without building a value. skip_value must succeed before finish looks
// past the value, as with "1 2", which fails with "trailing characters" at column 3, the second
// digit.
JsonResult<Ok> skip_document(std::string_view text) {
  JsonReader reader(text);
  LARKSPIRE_TRY(reader.skip_value());
  return reader.finish();
}

// The skipping and parsing paths must agree on both message and position for every entry, so a
// change to one path's error placement shows up as a mismatch here.
TEST(JsonReader, SyntaxErrorsCarryTheirTextAndPosition) {
  for (const SyntaxCase& c : kSyntaxCases) {
    SCOPED_TRACE(c.input);
    // Positions count the last character examined: in "{\"a\" 1}" the brace, quotes and name fill
    // columns 1 to 5, so the unexpected 1 that should have been a colon sits at column 6.
    const JsonError expected{c.message, JsonPosition{c.line, c.column}};
    auto skipped = skip_document(c.input);
    ASSERT_FALSE(skipped);
    EXPECT_EQ(skipped.error(), expected);
    auto parsed = parse_json(c.input);
    ASSERT_FALSE(parsed);
    EXPECT_EQ(parsed.error(), expected);
  }
}

// Depth 127 passes on both paths, and one more wrapping level fails. The error lands on the first
// byte of the 128th opener, 127 * open.size() + 1: column 128 for "[" and 127 * 5 + 1 = 636 for
// the five-byte object opener.
TEST(JsonReader, NestingUpTo127LevelsIsRead) {
  for (const auto& [open, close] : {std::pair<std::string, std::string>{"[", "]"},
                                    std::pair<std::string, std::string>{"{\"a\":", "}"}}) {
    SCOPED_TRACE(open);
    std::string deepest_allowed;
    // Builds 127 openers, one scalar and 127 closers, so every level is properly closed and only
    // the depth is under test.
    for (int level = 0; level < 127; ++level) deepest_allowed += open;
    deepest_allowed += "1";
    for (int level = 0; level < 127; ++level) deepest_allowed += close;
    EXPECT_TRUE(parse_json(deepest_allowed));
    EXPECT_TRUE(skip_document(deepest_allowed));

    const std::string one_more = open + deepest_allowed + close;
    auto parsed = parse_json(one_more);
    ASSERT_FALSE(parsed);
    EXPECT_EQ(parsed.error().message, "recursion limit exceeded");
    EXPECT_EQ(parsed.error().position->column, 127 * open.size() + 1);
  }
}

// A million openers give the same message and position as 128 of them, so the input length beyond
// the limit does not move the error. text() appends "at line L column C" to the message.
TEST(JsonReader, VeryDeepInputFailsWithoutExhaustingTheStack) {
  const std::string input(1'000'000, '[');
  auto parsed = parse_json(input);
  ASSERT_FALSE(parsed);
  EXPECT_EQ(parsed.error().text(), "recursion limit exceeded at line 1 column 128");
}

TEST(JsonReader, StringsDecodeEscapesAndKeepUtf8) {
  struct Case {
    std::string input;
    std::string decoded;
  };
  const Case cases[] = {
      {R"("plain")", "plain"},
      {R"("q\"b\\s\/")", "q\"b\\s/"},
      {R"("\b\f\n\r\t")", "\b\f\n\r\t"},
      {R"("\u0000\u00e9\u20AC")", std::string("\0", 1) + "\xc3\xa9\xe2\x82\xac"},
      {R"("\ud83d\ude00")", "\xf0\x9f\x98\x80"},
      {"\"\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\x7f\"", "\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\x7f"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    JsonReader reader(c.input);
    ASSERT_TRUE(reader.peek());
    std::string scratch;
    // read_string returns a view that may point into scratch, so scratch must outlive the view
    // that is read from it.
    auto text = reader.read_string(scratch);
    ASSERT_TRUE(text);
    EXPECT_EQ(*text, c.decoded);
  }
}

// Long strings are scanned many bytes at a time: whatever needs a look must be found at any
// offset, with errors placed at the byte itself (the opening quote is column 1).
TEST(JsonReader, LongStringsAreCheckedAtEveryOffset) {
  // Offsets run from 0 to 40 inclusive, so the inserted byte lands at every position, from just
  // after the opening quote to just before the closing one.
  const std::string plain = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMN";  // 40 bytes
  // The text read, or the error's message and column.
  const auto read = [](const std::string& input) -> std::string {
    // Turns success and failure into one comparable string: the decoded text, or the message
    // followed by " @" and the column.
    JsonReader reader(input);
    EXPECT_TRUE(reader.peek());
    std::string scratch;
    auto text = reader.read_string(scratch);
    if (text) return std::string(*text);
    return text.error().message + " @" + std::to_string(text.error().position->column);
  };
  for (std::size_t offset = 0; offset <= plain.size(); ++offset) {
    SCOPED_TRACE(offset);
    const std::string before = plain.substr(0, offset);
    const std::string after = plain.substr(offset);
    // An escape and a multibyte sequence must decode the same way wherever they fall in the
    // block-wise scan.
    EXPECT_EQ(read("\"" + before + "\""), before);
    EXPECT_EQ(read("\"" + before + "\\n" + after + "\""), before + "\n" + after);
    EXPECT_EQ(read("\"" + before + "\xc3\xa9" + after + "\""), before + "\xc3\xa9" + after);
    // The opening quote is column 1 and the offset bytes fill columns 2 to offset+1, so the
    // inserted byte is at offset+2. For example, offset 0 gives column 2, matching the "\"\xff\""
    // table entry.
    const std::string column = " @" + std::to_string(offset + 2);
    EXPECT_EQ(read("\"" + before + "\x01" + after + "\""),
              "control character (\\u0000-\\u001F) found while parsing a string" + column);
    EXPECT_EQ(read("\"" + before + "\xff" + after + "\""), "invalid unicode code point" + column);
  }
}

// A string without escapes comes back as a view into the input itself, with scratch left
// untouched. A string with an escape is decoded into scratch, and the view points there instead.
TEST(JsonReader, StringWithoutEscapesIsBorrowedFromTheInput) {
  const std::string input = R"(["borrowed", "esc\naped"])";
  JsonReader reader(input);
  ASSERT_TRUE(reader.peek());
  ASSERT_TRUE(reader.begin_array());
  std::string scratch;
  // next_element yields true while another element follows and false at the closing bracket. The
  // result is checked, then dereferenced.
  ASSERT_TRUE(*reader.next_element());
  ASSERT_TRUE(reader.peek());
  auto borrowed = reader.read_string(scratch);
  ASSERT_TRUE(borrowed);
  // input.data() + 2 skips the '[' and the opening quote, so the view starts at the first letter
  // of borrowed.
  EXPECT_EQ(borrowed->data(), input.data() + 2);
  EXPECT_TRUE(scratch.empty());
  ASSERT_TRUE(*reader.next_element());
  ASSERT_TRUE(reader.peek());
  auto decoded = reader.read_string(scratch);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->data(), scratch.data());
  EXPECT_EQ(*decoded, "esc\naped");
}

// Integers that fit uint64 are Unsigned, negatives that fit int64 are Negative, and everything
// else is Float, including fractions, exponents and one past either integer limit. The fields of
// the other kinds stay zero. "-0" counts as Unsigned 0, and "1e-400" underflows to 0.0 without
// error, unlike "1e400", which fails as out of range.
TEST(JsonReader, NumbersKeepIntegersExactWithinTheirRanges) {
  using Kind = JsonNumber::Kind;
  struct Case {
    std::string input;
    Kind kind;
    std::uint64_t unsigned_value;
    std::int64_t negative_value;
    double float_value;
  };
  const Case cases[] = {
      {"0", Kind::Unsigned, 0, 0, 0},
      {"-0", Kind::Unsigned, 0, 0, 0},
      {"3389", Kind::Unsigned, 3389, 0, 0},
      {"18446744073709551615", Kind::Unsigned, UINT64_MAX, 0, 0},
      {"18446744073709551616", Kind::Float, 0, 0, 18446744073709551616.0},
      {"-1", Kind::Negative, 0, -1, 0},
      {"-9223372036854775808", Kind::Negative, 0, INT64_MIN, 0},
      {"-9223372036854775809", Kind::Float, 0, 0, -9223372036854775809.0},
      {"3389.0", Kind::Float, 0, 0, 3389.0},
      {"1E2", Kind::Float, 0, 0, 100.0},
      {"-2.5e-3", Kind::Float, 0, 0, -0.0025},
      {"1e-400", Kind::Float, 0, 0, 0.0},
      {"0.1", Kind::Float, 0, 0, 0.1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    JsonReader reader(c.input);
    ASSERT_TRUE(reader.peek());
    auto number = reader.read_number();
    ASSERT_TRUE(number);
    EXPECT_EQ(number->kind, c.kind);
    EXPECT_EQ(number->unsigned_value, c.unsigned_value);
    EXPECT_EQ(number->negative_value, c.negative_value);
    EXPECT_EQ(number->float_value, c.float_value);
    // finish succeeds because read_number consumed the whole text, with nothing left after the
    // number.
    EXPECT_TRUE(reader.finish());
  }
}

// Space, tab, CR and LF are accepted around and inside the value. The syntax table shows that a
// form feed or a leading byte-order mark fails with "expected value".
TEST(JsonReader, OnlyJsonWhiteSpaceSurroundsTheValue) {
  EXPECT_TRUE(skip_document(" \t\r\n{\"a\" : [ 1 , 2 ] }\n\t "));
  EXPECT_TRUE(parse_json(" \t\r\n{\"a\" : [ 1 , 2 ] }\n\t "));
}

TEST(JsonReader, RereadErrorsArePlacedWhereTheOuterReaderStands) {
  const std::string input = "[\"abc\",\n 12]";
  JsonReader reader(input);
  ASSERT_TRUE(reader.peek());
  ASSERT_TRUE(reader.begin_array());
  ASSERT_TRUE(*reader.next_element());
  // skip_value_span returns the byte offsets [begin, end) of the value it skipped, quotes
  // included, so the span can be reread later.
  auto first = reader.skip_value_span();
  ASSERT_TRUE(first);
  EXPECT_EQ(input.substr(first->begin, first->end - first->begin), "\"abc\"");
  ASSERT_TRUE(*reader.next_element());
  ASSERT_TRUE(reader.skip_value());
  ASSERT_FALSE(*reader.next_element());  // the closing bracket: line 2, column 4

  // The reread reader covers only the saved span, yet an error made on it reports the outer
  // reader's current position, not a position inside the span.
  JsonReader again = reader.reread(*first);
  ASSERT_TRUE(again.peek());
  std::string scratch;
  EXPECT_EQ(*again.read_string(scratch), "abc");
  EXPECT_EQ(again.error("bad").text(), "bad at line 2 column 4");
}

}  // namespace
}  // namespace larkspire::core
