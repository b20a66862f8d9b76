/*
 * Tests read_record, which maps a JSON object onto a struct through a RecordFields table and a
 * per-member callback, over two sources: JsonTextIn reading text and JsonValueIn walking an
 * already parsed nlohmann::json. One read_endpoint template serves both sources, so results and
 * error texts can be compared side by side; text errors carry a line and column, while value
 * errors carry none. Further tests cover RecordFields::find on crowded sets of similar names,
 * signed integer ranges, and the format_float and found_* texts used inside "invalid type" and
 * "invalid value" messages.
 */
#include "larkspire/core/json_record.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "larkspire/core/json_value.hpp"

namespace larkspire::core {
namespace {

// A record as another library would declare and read it.
struct Endpoint {
  std::string host;
  // When the member is absent the value stays 443, as the first test expects.
  std::uint16_t port = 443;
  // A JSON null reads as nullopt, through read_optional.
  std::optional<std::string> path;
  std::vector<std::string> aliases;
  bool operator==(const Endpoint&) const = default;
};

// The enumerators are indices into kEndpointMembers and must stay in the same order. The callback
// switches on the index that read_record hands it.
enum EndpointMember : std::size_t { kHost, kPort, kPath, kAliases };
// true marks host as required, so an object without it fails with "missing field `host`". Members
// given only a name are optional.
constexpr RecordField kEndpointMembers[] = {{"host", true}, {"port"}, {"path"}, {"aliases"}};
// This name appears in type errors, as in "expected struct Endpoint" when the document is a string
// instead of an object.
constexpr RecordFields kEndpointFields{"struct Endpoint", kEndpointMembers};

template <typename In>
JsonResult<Ok> read_endpoint(In& in, Endpoint& out) {
  // The callback runs once for each recognised member, with that member's index and a reader on
  // its value. Unknown members such as "zzz" never reach it, and the default branch is left with
  // kAliases only.
  return read_record(in, kEndpointFields, [&](std::size_t member, In& value) -> JsonResult<Ok> {
    switch (member) {
      case kHost:
        return value.text(out.host);
      case kPort:
        // read_integer checks the target type's range, so 65536 fails for the uint16_t port with
        // "expected u16".
        return read_integer(value, out.port);
      case kPath:
        return read_optional(value, out.path,
                             [](In& v, std::string& path) { return v.text(path); });
      default:
        return read_text_list(value, out.aliases);
    }
  });
}

JsonResult<Endpoint> endpoint_from_text(std::string_view text) {
  return read_json_document(text, [](JsonTextIn& in) -> JsonResult<Endpoint> {
    Endpoint endpoint;
    LARKSPIRE_TRY(read_endpoint(in, endpoint));
    return endpoint;
  });
}

JsonResult<Endpoint> endpoint_from_value(const nlohmann::json& value) {
  JsonValueIn in(value);
  Endpoint endpoint;
  LARKSPIRE_TRY(read_endpoint(in, endpoint));
  return endpoint;
}

// Members arrive out of declared order, an unknown member holds a nested value, path is null and
// port is absent, and both sources must still produce the same Endpoint.
TEST(JsonRecord, ARecordReaderServesTextAndValues) {
  const std::string input = R"({"aliases":["a","b"],"path":null,"zzz":{"x":[1]},"host":"h"})";
  const Endpoint expected{"h", 443, std::nullopt, {"a", "b"}};
  auto from_text = endpoint_from_text(input);
  ASSERT_TRUE(from_text) << from_text.error().text();
  EXPECT_EQ(*from_text, expected);
  auto from_value = endpoint_from_value(*parse_json(input));
  ASSERT_TRUE(from_value) << from_value.error().text();
  EXPECT_EQ(*from_value, expected);
}

// An empty value_error means reading from the value must succeed: parse_json keeps only the last
// of repeated names, so the duplicate host that the text path rejects at column 19 no longer
// exists in the value. With port 65536 and host 1, the two paths report different faults: the text
// path fails at the port, column 13 being its last digit, and the value path reports host's type.
TEST(JsonRecord, ErrorsOfARecordReader) {
  struct Case {
    std::string input;
    std::string text_error;
    std::string value_error;
  };
  const Case cases[] = {
      {R"({"port":1})", "missing field `host` at line 1 column 10", "missing field `host`"},
      {R"({"port":65536,"host":1})",
       "invalid value: integer `65536`, expected u16 at line 1 column 13",
       "invalid type: integer `1`, expected a string"},
      {R"({"host":"a","host":"b"})", "duplicate field `host` at line 1 column 19", ""},
      {R"({"host":"a","path":7})",
       "invalid type: integer `7`, expected a string at line 1 column 20",
       "invalid type: integer `7`, expected a string"},
      {R"("host")", "invalid type: string \"host\", expected struct Endpoint at line 1 column 6",
       "invalid type: string \"host\", expected struct Endpoint"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    auto from_text = endpoint_from_text(c.input);
    ASSERT_FALSE(from_text);
    EXPECT_EQ(from_text.error().text(), c.text_error);
    auto from_value = endpoint_from_value(*parse_json(c.input));
    if (c.value_error.empty()) {
      EXPECT_TRUE(from_value);
    } else {
      ASSERT_FALSE(from_value);
      EXPECT_EQ(from_value.error().text(), c.value_error);
    }
  }
}

TEST(JsonRecord, NamesAreReadAlikeWhereverTheyStandAndHoweverTheyAreWritten) {
  // The members in declared order are looked for as they stand; everything else is read in full.
  // Either way the same names are found and the same faults are placed alike.
  struct Case {
    std::string input;
    std::string result;  // the host read, or the error
  };
  const Case cases[] = {
      {R"({"host":"a","port":1})", "a"},
      {R"({"port":1,"host":"a"})", "a"},
      {R"({"h\u006fst":"a"})", "a"},
      {R"({ "host" : "a" })", "a"},
      {R"({"hosts":"a","host":"b"})", "b"},
      {R"({"hos":"a","host":"b"})", "b"},
      {R"({"host":"a","h\u006fst":"b"})", "duplicate field `host` at line 1 column 24"},
      {R"({"host":"a","host":"b"})", "duplicate field `host` at line 1 column 19"},
      {R"({"hos":"a"})", "missing field `host` at line 1 column 11"},
      {R"({"host")", "EOF while parsing an object at line 1 column 7"},
      {R"({"host":)", "EOF while parsing a value at line 1 column 8"},
      {R"({"host":"a",)", "EOF while parsing a value at line 1 column 12"},
      {R"({"host":"a","port")", "EOF while parsing an object at line 1 column 18"},
      {R"({"host":"a""port":1})", "expected `,` or `}` at line 1 column 12"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    auto read = endpoint_from_text(c.input);
    // Folds success and failure into one string, so each case names either the host read or the
    // full error text.
    EXPECT_EQ(read ? read->host : read.error().text(), c.result);
  }
}

// The int32_t bounds are inclusive. One past either end is an "invalid value", a float is an
// "invalid type: floating point", and a quoted number is an "invalid type: string".
TEST(JsonRecord, SignedIntegersKeepToTheirRange) {
  struct Case {
    std::string input;
    std::int32_t value;
    std::string error;  // the same from text and from a value
  };
  const Case cases[] = {
      {"-2147483648", -2147483648, ""},
      {"2147483647", 2147483647, ""},
      {"2147483648", 0, "invalid value: integer `2147483648`, expected i32"},
      {"-2147483649", 0, "invalid value: integer `-2147483649`, expected i32"},
      {"-1.5", 0, "invalid type: floating point `-1.5`, expected i32"},
      {"\"1\"", 0, "invalid type: string \"1\", expected i32"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    std::int32_t from_text = 0;
    auto text =
        read_json_document(c.input, [&](JsonTextIn& in) { return read_integer(in, from_text); });
    const nlohmann::json value = *parse_json(c.input);
    JsonValueIn in(value);
    std::int32_t from_value = 0;
    auto read = read_integer(in, from_value);
    if (c.error.empty()) {
      ASSERT_TRUE(text) << text.error().text();
      ASSERT_TRUE(read) << read.error().text();
      EXPECT_EQ(from_text, c.value);
      EXPECT_EQ(from_value, c.value);
    } else {
      ASSERT_FALSE(text);
      // Only the message is compared on the text path, because text() there would add a position
      // that the value path's text lacks.
      EXPECT_EQ(text.error().message, c.error);
      ASSERT_FALSE(read);
      EXPECT_EQ(read.error().text(), c.error);
    }
  }
}

// The names share length and first and last bytes in groups, so find must compare whole names and
// cannot stop at a cheap signature. It returns the index in kMembers or npos.
TEST(JsonRecord, MemberNamesAreFoundExactly) {
  // Names that share their length and first and last bytes, short and long.
  static constexpr RecordField kMembers[] = {{""},
                                             {"a"},
                                             {"ab"},
                                             {"abc"},
                                             {"axc"},
                                             {"abcd"},
                                             {"abcde"},
                                             {"abxde"},
                                             {"abcdefgh"},
                                             {"abcdefghijklmnop"},
                                             {"abcdefghijklmnopq"},
                                             {"abcdefghXjklmnopq"},
                                             {"abcdefghijklmnopqrstuvwxyz0123456789"}};
  // The lookup knows the record's members and the names beyond them alike.
  static constexpr RecordFields kRecord{"struct Names", kMembers, 5};
  // size() counts only the first five entries, yet find below returns indices for all thirteen
  // names.
  ASSERT_EQ(kRecord.size(), 5u);
  for (std::size_t index = 0; index < std::size(kMembers); ++index) {
    EXPECT_EQ(kRecord.find(kMembers[index].name), index) << kMembers[index].name;
  }
  // Each absent name differs from a member in a single byte, including bytes deep inside the long
  // names, or only by one trailing space.
  for (std::string_view absent :
       {"b", "ac", "abd", "abxd", "abcdx", "abcdefgX", "abcdefghijklmnoX", "abcdefgXijklmnopq",
        "abcdefghYjklmnopq", "abcdefghijklmnopqrXtuvwxyz0123456789",
        "abcdefghijklmnopqrstuvwxyz012345678X", "abcdefghijklmnopqrstuvwxyz0123456789 "}) {
    EXPECT_EQ(kRecord.find(absent), RecordFields::npos) << absent;
  }
}

TEST(JsonRecord, ALookupFullOfLikeNamesFindsEachOfThem) {
  // Names of one length and one first and last byte all start their lookup at one slot.
  static constexpr RecordField kCrowd[] = {
      {"a0z"}, {"a1z"}, {"a2z"}, {"a3z"}, {"a4z"},  {"a5z"}, {"a6z"}, {"a7z"}, {"a8z"}, {"a9z"},
      {"a:z"}, {"a;z"}, {"a<z"}, {"a=z"}, {"a>z"},  {"a?z"}, {"a@z"}, {"aAz"}, {"aBz"}, {"aCz"},
      {"aDz"}, {"aEz"}, {"aFz"}, {"aGz"}, {"aHz"},  {"aIz"}, {"aJz"}, {"aKz"}, {"aLz"}, {"aMz"},
      {"aNz"}, {"aOz"}, {"aPz"}, {"aQz"}, {"aRz"},  {"aSz"}, {"aTz"}, {"aUz"}, {"aVz"}, {"aWz"},
      {"aXz"}, {"aYz"}, {"aZz"}, {"a[z"}, {"a\\z"}, {"a]z"}, {"a^z"}, {"a_z"}, {"a`z"}, {"aaz"},
      {"abz"}, {"acz"}, {"adz"}, {"aez"}, {"afz"},  {"agz"}, {"ahz"}, {"aiz"}, {"ajz"}, {"akz"},
      {"alz"}, {"amz"}, {"anz"}, {"aoz"},
  };
  // All 64 names share length 3 and the bytes 'a' and 'z', so each lookup starts at the same place
  // and must step through the rest of them.
  static constexpr RecordFields kRecord{"struct Crowd", kCrowd};
  for (std::size_t index = 0; index < std::size(kCrowd); ++index) {
    EXPECT_EQ(kRecord.find(kCrowd[index].name), index) << kCrowd[index].name;
  }
  // "a~z" has the same shape as the crowd but is not among it, and "az" is shorter.
  EXPECT_EQ(kRecord.find("a~z"), RecordFields::npos);
  EXPECT_EQ(kRecord.find("az"), RecordFields::npos);
}

TEST(JsonRecord, FoundValueTexts) {
  // format_float writes whole values with ".0", never uses exponent notation, and spells NaN and
  // negative infinity as "NaN" and "-inf". Past 2^53 it writes the shortest digits that
  // round-trip, so 2^60 becomes ...847000.0 instead of its exact digits.
  const std::pair<double, const char*> floats[] = {
      {3389.0, "3389.0"},
      {0.1, "0.1"},
      {1e-7, "0.0000001"},
      {1e20, "100000000000000000000.0"},
      {-0.0, "-0.0"},
      {-2.5, "-2.5"},
      {123456.789e-3, "123.456789"},
      {9007199254740991.0, "9007199254740991.0"},
      // From 2^53 on every double is whole: its shortest digits, not its exact value.
      {9007199254740992.0, "9007199254740992.0"},
      {1152921504606846976.0, "1152921504606847000.0"},
      {18446744073709551616.0, "18446744073709552000.0"},
      {-9223372036854775808.0, "-9223372036854776000.0"},
      {NAN, "NaN"},
      {-INFINITY, "-inf"},
  };
  for (const auto& [value, text] : floats) {
    SCOPED_TRACE(text);
    EXPECT_EQ(format_float(value), text);
  }
  // 1.7e300 is 17 times 10^299, so the text is "17", 299 zeros and ".0". 5e-324 puts its single 5
  // in the 324th decimal place, after "0." and 323 zeros.
  EXPECT_EQ(format_float(1.7e300), "17" + std::string(299, '0') + ".0");
  EXPECT_EQ(format_float(5e-324), "0." + std::string(323, '0') + "5");
  EXPECT_EQ(found_string("tab\there \"q\" \x01"), R"(string "tab\there \"q\" \u0001")");
  // Every control character: DEL and U+0080..U+009F too, but not their neighbours.
  EXPECT_EQ(found_string("~\x7F\xC2\x80\xC2\x9F\xC2\xA0\xC4\x80"),
            "string \"~\\u007f\\u0080\\u009f\xC2\xA0\xC4\x80\"");
  // found_value names the type and adds the value in backticks where there is one. An object is
  // reported only as "map" and null only as "null".
  EXPECT_EQ(found_value(nlohmann::json(-5)), "integer `-5`");
  EXPECT_EQ(found_value(nlohmann::json(true)), "boolean `true`");
  EXPECT_EQ(found_value(nlohmann::json::object()), "map");
  EXPECT_EQ(found_value(nlohmann::json()), "null");
}

}  // namespace
}  // namespace larkspire::core
