/*
 * Tests write_json_string, json_string_size and JsonWriter. Only a quote, a backslash and bytes
 * below 0x20 are escaped; slash, DEL and non-ASCII bytes are copied as they are, and the predicted
 * size must always equal the written length. Other tests cover escapes at every offset of a
 * word-at-a-time scan, compact output with commas only between items, one-call members, buffer
 * growth, and reuse of the writer after take().
 */
#include "larkspire/core/json_writer.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace larkspire::core {
namespace {

TEST(JsonWriter, StringsGetMinimalEscaping) {
  struct Case {
    std::string text;
    std::string written;
  };
  const Case cases[] = {
      {"", R"("")"},
      {"plain / slash", R"("plain / slash")"},
      {"q\"b\\", R"("q\"b\\")"},
      {"\b\t\n\f\r", R"("\b\t\n\f\r")"},
      {std::string("\0\x01\x1f", 3), R"("\u0000\u0001\u001f")"},
      {"\x7f caf\xc3\xa9 \xf0\x9f\x98\x80", "\"\x7f caf\xc3\xa9 \xf0\x9f\x98\x80\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.written);
    // out starts with "<" to show that write_json_string appends to the string instead of
    // replacing it.
    std::string out = "<";
    write_json_string(out, c.text);
    EXPECT_EQ(out, "<" + c.written);
    // The size includes both quotes and every escape, so it can size a buffer ahead of writing.
    EXPECT_EQ(json_string_size(c.text), c.written.size());
  }
}

// Long texts are scanned a word at a time: an escape must be found wherever it falls in a word,
// also next to bytes that need none (space, DEL, non-ASCII).
TEST(JsonWriter, FindsEscapesAtEveryOffsetOfLongTexts) {
  const std::string plain =
      "ab cd\x7f\xc3\xa9"
      "fghijklmnopqrstu";  // 24 bytes
  const std::pair<char, std::string> specials[] = {
      {'"', "\\\""}, {'\\', "\\\\"}, {'\n', "\\n"}, {'\x01', "\\u0001"}, {'\x1f', "\\u001f"}};
  for (const auto& [special, escaped] : specials) {
    for (std::size_t offset = 0; offset < plain.size(); ++offset) {
      SCOPED_TRACE(::testing::Message() << "byte " << int(special) << " at " << offset);
      std::string text = plain;
      text[offset] = special;
      std::string expected = "\"" + plain.substr(0, offset) + escaped + plain.substr(offset + 1);
      // The second special sits nine bytes after the first, with the eight plain bytes from
      // offset+1 between the two escapes in the expected text.
      if (offset + 9 < plain.size()) {  // a second one a word further on
        text[offset + 9] = special;
        expected = "\"" + plain.substr(0, offset) + escaped + plain.substr(offset + 1, 8) +
                   escaped + plain.substr(offset + 10);
      }
      expected += '"';
      std::string out;
      write_json_string(out, text);
      EXPECT_EQ(out, expected);
      EXPECT_EQ(json_string_size(text), expected.size());
      JsonWriter writer;
      // The same text is written as a key and as a value, so key escaping is checked too. The
      // writer puts ':' between them.
      writer.key(text);
      writer.string(text);
      EXPECT_EQ(writer.text(), expected + ":" + expected);
    }
  }
}

TEST(JsonWriter, WritesCompactlyWithSeparatorsOnlyBetweenItems) {
  JsonWriter out;
  out.begin_object();
  out.key("a");
  out.begin_array();
  out.unsigned_integer(0);
  out.unsigned_integer(18446744073709551615u);
  out.boolean(true);
  out.boolean(false);
  out.null();
  out.begin_object();
  out.end_object();
  out.begin_array();
  out.end_array();
  out.string("x");
  out.end_array();
  out.key("b\"");
  // raw_value(3) hands back room for exactly three bytes, which are copied in verbatim with no
  // escaping. The writer still adds no comma, because a key came just before it.
  std::ranges::copy(std::string_view("\"r\""), out.raw_value(3).begin());
  out.end_object();
  EXPECT_EQ(out.text(), R"({"a":[0,18446744073709551615,true,false,null,{},[],"x"],"b\"":"r"})");
}

TEST(JsonWriter, MembersAreWrittenInOneStepOrEscaped) {
  JsonWriter out(2);  // members grow the buffer as they come
  out.begin_object();
  out.string_member("plain", "text");
  out.string_member("", "");
  out.string_member("q\"", "v");
  out.string_member("n", "tab\there");
  // A 100-byte value is far larger than the two-byte first buffer, so the member must grow the
  // buffer.
  out.string_member("long", std::string(100, 'x'));
  out.boolean_member("b", false);
  out.integer_member("i", 7);
  // Names known only at run time, plain or not, written alike.
  const std::string quoted = "r\"";
  // Run-time names go through the same path as literals, and names with a quote or a control byte
  // are escaped like any key.
  out.string_member(std::string_view("run"), "v");
  out.string_member(quoted, "v");
  out.key(std::string_view("c\x01"));
  out.boolean(true);
  out.end_object();
  EXPECT_EQ(out.text(),
            "{\"plain\":\"text\",\"\":\"\",\"q\\\"\":\"v\",\"n\":\"tab\\there\","
            "\"long\":\"" +
                std::string(100, 'x') +
                "\",\"b\":false,\"i\":7,\"run\":\"v\",\"r\\\"\":\"v\",\"c\\u0001\":true}");
}

TEST(JsonWriter, GrowsPastItsFirstBuffer) {
  JsonWriter out(4);
  out.begin_array();
  std::string expected = "[";
  for (int k = 0; k < 1000; ++k) {
    out.string("value");
    expected += k == 0 ? "\"value\"" : ",\"value\"";
  }
  out.end_array();
  expected += "]";
  // take() returns exactly the written bytes, with no spare capacity, and leaves the writer empty.
  SecretString text = out.take();
  EXPECT_EQ(text, expected);
  EXPECT_EQ(text.size(), expected.size());  // none of the room beyond the text

  // Taken, the writer starts over.
  out.begin_array();
  out.null();
  out.end_array();
  EXPECT_EQ(out.take(), "[null]");
}

}  // namespace
}  // namespace larkspire::core
