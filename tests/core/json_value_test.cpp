/*
 * Checks parse_json against nlohmann::json::parse on one mixed document, then covers which
 * repeated name wins, the number type chosen for each text, reading one value from the middle of a
 * JsonReader with read_json_value, and wipe_json_strings.
 */
#include "larkspire/core/json_value.hpp"

#include <gtest/gtest.h>

namespace larkspire::core {
namespace {

TEST(ParseJson, BuildsTheSameValueAsNlohmann) {
  const std::string document = R"({
    "items": [{"id": "a1", "blob": "AQID", "revision": 7, "deleted": false},
              {"id": "b2", "blob": null, "revision": 18446744073709551615, "deleted": true}],
    "cursor": -42, "ratio": 0.25, "big": 1e300, "text": "caf\u00e9 \ud83d\ude00 \"q\" \\ / \n",
    "nested": [[[]], {}, [{"k": [1, 2, {"z": "y"}]}]], "empty": ""
  })";
  auto parsed = parse_json(document);
  ASSERT_TRUE(parsed);
  EXPECT_EQ(*parsed, nlohmann::json::parse(document));
  EXPECT_TRUE((*parsed)["items"][1]["revision"].is_number_unsigned());
  EXPECT_TRUE((*parsed)["cursor"].is_number_integer());
  EXPECT_TRUE((*parsed)["ratio"].is_number_float());
}

TEST(ParseJson, KeepsTheLastOfRepeatedNames) {
  auto parsed = parse_json(R"({"b": 1, "a": {"x": 1}, "b": [2], "a": "last"})");
  ASSERT_TRUE(parsed);
  // The later value replaces the earlier one even when its type differs. dump lists keys in
  // nlohmann's default sorted order, so "a" comes before "b" whatever the input order.
  EXPECT_EQ(parsed->dump(), R"({"a":"last","b":[2]})");
}

TEST(ParseJson, NumbersTakeTheTypeTheirTextNeeds) {
  struct Case {
    const char* input;
    nlohmann::json::value_t type;
  };
  using Type = nlohmann::json::value_t;
  const Case cases[] = {
      {"0", Type::number_unsigned},
      {"-0", Type::number_unsigned},
      {"18446744073709551615", Type::number_unsigned},
      {"18446744073709551616", Type::number_float},
      {"-9223372036854775808", Type::number_integer},
      {"-9223372036854775809", Type::number_float},
      {"1.0", Type::number_float},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    auto parsed = parse_json(c.input);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->type(), c.type);
  }
}

TEST(ParseJson, ReadsOneValueOfALargerDocument) {
  JsonReader reader(R"([{"a": 1}, 2])");
  ASSERT_TRUE(reader.peek());
  ASSERT_TRUE(reader.begin_array());
  ASSERT_TRUE(*reader.next_element());
  nlohmann::json first;
  // read_json_value consumes only the current element, leaving the reader where next_element can
  // continue with the separator before 2.
  ASSERT_TRUE(read_json_value(reader, first));
  EXPECT_EQ(first, nlohmann::json({{"a", 1}}));
  ASSERT_TRUE(*reader.next_element());
  ASSERT_TRUE(reader.skip_value());
  EXPECT_FALSE(*reader.next_element());
  EXPECT_TRUE(reader.finish());
}

TEST(ParseJson, WipesEveryStringOfAValue) {
  auto value = parse_json(R"({"password":"hunter2","fields":[{"value":"s3cret"}],"n":1})");
  ASSERT_TRUE(value);
  // The raw buffer of the first string is kept before wiping, to check afterwards that the bytes
  // were overwritten in place.
  const std::string* password = (*value)["password"].get_ptr<const std::string*>();
  const char* buffer = password->data();
  wipe_json_strings(*value);
  // Keys and non-string values are kept. Only string values are emptied.
  EXPECT_EQ(value->dump(), R"({"fields":[{"value":""}],"n":1,"password":""})");
  EXPECT_EQ(password->data(), buffer);
  // The seven bytes that held the value are now NUL, and the buffer address is unchanged, so the
  // wipe reused the same storage.
  EXPECT_EQ(std::string_view(buffer, 7), std::string_view("\0\0\0\0\0\0\0", 7));
}

}  // namespace
}  // namespace larkspire::core
