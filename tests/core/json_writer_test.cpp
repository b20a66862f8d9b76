#include "larkspire/core/json_writer.hpp"

#include <gtest/gtest.h>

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
    std::string out = "<";
    write_json_string(out, c.text);
    EXPECT_EQ(out, "<" + c.written);
    EXPECT_EQ(json_string_size(c.text), c.written.size());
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
  out.raw_value(3) += "\"r\"";
  out.end_object();
  EXPECT_EQ(out.text(), R"({"a":[0,18446744073709551615,true,false,null,{},[],"x"],"b\"":"r"})");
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
  SecretString text = out.take();
  EXPECT_EQ(text, expected);
}

}  // namespace
}  // namespace larkspire::core
