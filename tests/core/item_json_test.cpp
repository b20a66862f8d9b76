/*
 * Tests the JSON form of Item and its smaller records. Each input is read twice: by
 * item_from_json, which reads the text directly and reports line and column, and by
 * deserialize_item on the dynamic value that parse_json produces, which reports no position. The
 * writers produce compact text with a fixed member order. They leave out absent optionals and
 * empty strings and lists, except that a present autotype and the RDP port are always written.
 * Reading fills in defaults, so a read followed by a write yields the canonical text. The error
 * tests pin down messages, columns, and the places where the two readers differ: repeated members,
 * and which fault they meet first.
 */
#include "larkspire/core/item_json.hpp"

#include <gtest/gtest.h>

#include "larkspire/core/json_record.hpp"
#include "larkspire/core/json_value.hpp"

namespace larkspire::core {
namespace {

// Copies the raw bytes of text, so any escapes are already decoded by the C++ literal.
SecretBytes bytes_of(std::string_view text) {
  return SecretBytes(text.begin(), text.end());
}

// An item whose data is left at its default serializes with type "note".
Item note_named(std::string name) {
  Item item;
  item.name = std::move(name);
  return item;
}

// Fills every optional member, so that the writer has to emit all of them.
Item full_login() {
  Item item;
  item.name = "GitHub";
  item.notes = "line1\nline2";
  item.tags = {"work", "dev"};
  item.fields = {CustomField{"PIN", SecretString("1234"), true},
                 CustomField{"Recovery", SecretString("r"), false}};
  LoginData login;
  login.username = "me@example.com";
  // A quote and a backslash, to test escaping in the output.
  login.password = "p\"ss\\w";
  login.urls = {"https://github.com/login"};
  // The secret bytes are written as base64.
  login.totp = TotpConfig{bytes_of("Hello"), TotpAlgorithm::SHA256, 8, 60};
  // A present but empty autotype is still written, unlike empty notes or lists.
  login.autotype = "";
  login.window_titles = {"* - GitHub"};
  item.data = std::move(login);
  return item;
}

Item rdp_item(std::uint16_t port, std::optional<std::string> domain,
              std::optional<std::string> gateway) {
  Item item;
  item.name = "Server";
  item.data =
      RdpData{"10.0.0.5", port, "admin", SecretString("pw"), std::move(domain), std::move(gateway)};
  return item;
}

Item api_key_item(std::optional<std::string> endpoint) {
  Item item;
  item.name = "Stripe";
  item.data = ApiKeyData{SecretString("sk_live"), std::move(endpoint)};
  return item;
}

Item plain_login() {
  Item item;
  item.name = "L";
  // Empty lists and absent optionals, so only the required login members are written.
  item.data = LoginData{"u", SecretString("p"), {}, std::nullopt, std::nullopt, {}};
  return item;
}

// Reads text both ways: as text, and through the dynamic value parsed from it.
struct BothReads {
  JsonResult<Item> text;
  JsonResult<Item> value;
};

// If parse_json fails, the value side carries the same error through fail(). EXPECT rather than
// ASSERT lets both results still be returned.
BothReads read_both(std::string_view input) {
  auto parsed = parse_json(input);
  EXPECT_TRUE(parsed) << parsed.error().text();
  return {item_from_json(input),
          parsed ? deserialize_item(*parsed) : JsonResult<Item>(fail(parsed.error()))};
}

TEST(ItemJson, WritesTheExactCompactText) {
  const std::pair<Item, std::string> cases[] = {
      {note_named("Mail"), R"({"name":"Mail","type":"note"})"},
      {full_login(),
       R"({"name":"GitHub","notes":"line1\nline2","tags":["work","dev"],)"
       R"("fields":[{"label":"PIN","value":"1234","hidden":true},)"
       R"({"label":"Recovery","value":"r","hidden":false}],"type":"login",)"
       R"("username":"me@example.com","password":"p\"ss\\w","urls":["https://github.com/login"],)"
       R"("totp":{"secret":"SGVsbG8=","algorithm":"SHA256","digits":8,"period":60},)"
       R"("autotype":"","window_titles":["* - GitHub"]})"},
      {plain_login(), R"({"name":"L","type":"login","username":"u","password":"p"})"},
      {rdp_item(3390, "CORP", "gw.example.com"),
       R"({"name":"Server","type":"rdp","host":"10.0.0.5","port":3390,"username":"admin",)"
       R"("password":"pw","domain":"CORP","gateway":"gw.example.com"})"},
      {rdp_item(3389, std::nullopt, std::nullopt),
       R"({"name":"Server","type":"rdp","host":"10.0.0.5","port":3389,"username":"admin",)"
       R"("password":"pw"})"},
      {api_key_item("https://api.stripe.com"),
       R"({"name":"Stripe","type":"api_key","key":"sk_live","endpoint":"https://api.stripe.com"})"},
      {api_key_item(std::nullopt), R"({"name":"Stripe","type":"api_key","key":"sk_live"})"},
  };
  for (const auto& [item, text] : cases) {
    SCOPED_TRACE(text);
    // Each text must be written exactly, and then read back by both readers to an item equal to
    // the original.
    EXPECT_EQ(serialize_item(item), text);
    auto read = read_both(text);
    ASSERT_TRUE(read.text) << read.text.error().text();
    EXPECT_EQ(*read.text, item);
    ASSERT_TRUE(read.value) << read.value.error().text();
    EXPECT_EQ(*read.value, item);
  }
}

TEST(ItemJson, WritesTheSmallRecords) {
  // Base64 examples: the bytes 0x01 0x02 become "AQI=", and 0xff 0x00 become "/wA=".
  EXPECT_EQ(serialize_custom_field({"a", SecretString("b"), false}),
            R"({"label":"a","value":"b","hidden":false})");
  EXPECT_EQ(serialize_totp_config({bytes_of("\x01\x02"), TotpAlgorithm::SHA512, 6, 30}),
            R"({"secret":"AQI=","algorithm":"SHA512","digits":6,"period":30})");
  EXPECT_EQ(serialize_vault_meta({"Team \"A\""}), R"({"name":"Team \"A\""})");
  EXPECT_EQ(serialize_kdf_params({65536, 3, 4, {0xff, 0x00}}),
            R"({"m_cost_kib":65536,"t_cost":3,"p_cost":4,"salt":"/wA="})");
}

TEST(ItemJson, ReadsWhatTheWritersLeaveOutOrAlwaysWrite) {
  struct Case {
    std::string input;
    std::string written;  // after reading
  };
  // The required login members, shared by several cases.
  const std::string login = R"("type":"login","username":"u","password":"p")";
  // The expected output shows the defaults that reading fills in: port 3389, TOTP algorithm SHA1,
  // 6 digits and a 30-second period, and hidden false. It also shows that null or empty optional
  // members disappear when the item is written again.
  const Case cases[] = {
      // "type" may stand anywhere.
      {R"({"type":"note","name":"Mail"})", R"({"name":"Mail","type":"note"})"},
      {R"({"name":"Box","type":"rdp","host":"h","username":"u","password":"p"})",
       R"({"name":"Box","type":"rdp","host":"h","port":3389,"username":"u","password":"p"})"},
      {R"({"name":"L",)" + login + R"(,"autotype":""})",
       R"({"name":"L",)" + login + R"(,"autotype":""})"},
      {R"({"name":"L",)" + login + R"(,"autotype":null,"totp":null})",
       R"({"name":"L",)" + login + "}"},
      {R"({"name":"L",)" + login + R"(,"urls":[],"window_titles":[],"notes":"","tags":[]})",
       R"({"name":"L",)" + login + "}"},
      {R"({"name":"N","fields":[{"value":"v","label":"l"}],"type":"note"})",
       R"({"name":"N","fields":[{"label":"l","value":"v","hidden":false}],"type":"note"})"},
      {R"({"name":"L",)" + login + R"(,"totp":{"secret":"SGk="}})",
       R"({"name":"L",)" + login +
           R"(,"totp":{"secret":"SGk=","algorithm":"SHA1","digits":6,"period":30}})"},
      {R"({"name":"K","type":"api_key","key":"k","endpoint":null,"domain":"d"})",
       R"({"name":"K","type":"api_key","key":"k"})"},
      // Undeclared members, those of other kinds and repeated ones included, are dropped.
      {R"({"name":"N","type":"note","host":5,"port":"x","zz":1,"zz":[{}],"password":null})",
       R"({"name":"N","type":"note"})"},
      {R"({"n\u0061me":"N\u00e9","type":"note"})", "{\"name\":\"N\xc3\xa9\",\"type\":\"note\"}"},
      {R"({"name":"P","type":"rdp","host":"h","port":65535,"username":"u","password":"p"})",
       R"({"name":"P","type":"rdp","host":"h","port":65535,"username":"u","password":"p"})"},
      // A kind's members before "type", after it, or on both sides.
      {R"({"password":"p","type":"login","urls":["a","b"],"name":"L","username":"u"})",
       R"({"name":"L",)" + login + R"(,"urls":["a","b"]})"},
      {R"({"name":"K","key":"k","type":"api_key","host":"h","endpoint":"e"})",
       R"({"name":"K","type":"api_key","key":"k","endpoint":"e"})"},
      {R"({"port":3390,"name":"P","type":"rdp","username":"u","host":"h","password":"p","gateway":"g"})",
       R"({"name":"P","type":"rdp","host":"h","port":3390,"username":"u","password":"p","gateway":"g"})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    auto read = read_both(c.input);
    ASSERT_TRUE(read.text) << read.text.error().text();
    EXPECT_EQ(serialize_item(*read.text), c.written);
    ASSERT_TRUE(read.value) << read.value.error().text();
    // The value read is compared with the text read, not with the written form, so both readers
    // must agree on defaults and on dropped members.
    EXPECT_EQ(*read.value, *read.text);
  }
}

TEST(ItemJson, SurroundingWhiteSpaceOnlyIsAccepted) {
  const std::string item = R"({"name":"Mail","type":"note"})";
  EXPECT_TRUE(item_from_json(" \t" + item + " \n"));
  auto trailing = item_from_json(item + "x");
  ASSERT_FALSE(trailing);
  // The item is 29 characters long, so the stray x is at column 30; in the next case a space takes
  // column 30 and the second brace column 31.
  EXPECT_EQ(trailing.error().text(), "trailing characters at line 1 column 30");
  auto second = item_from_json(item + " {}");
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error().text(), "trailing characters at line 1 column 31");
}

// Position 0 here: the item's closing brace, the last character of these one-line inputs.
constexpr std::uint64_t kAtClosingBrace = 0;

// One expected failure, with the text reader's message and position and the value reader's
// message.
struct ErrorCase {
  std::string input;
  std::string message;        // read from text
  std::uint64_t column;       // on line 1
  std::string value_message;  // read from the parsed value; empty: the read succeeds
};

// The object is left open, so each case appends its members and the closing brace.
const std::string kLogin = R"({"name":"x","type":"login","username":"u","password":"p")";
const std::string kRdp = R"({"name":"x","type":"rdp","host":"h","username":"u","password":"p")";
const std::string kKinds = "one of `login`, `rdp`, `api_key`, `note`";
const std::string kAlgorithms = "one of `SHA1`, `SHA256`, `SHA512`";

const ErrorCase kErrorCases[] = {
    // Integer widths and number forms.
    {kRdp + R"(,"port":70000})", "invalid value: integer `70000`, expected u16", 79,
     "invalid value: integer `70000`, expected u16"},
    {kRdp + R"(,"port":-1})", "invalid value: integer `-1`, expected u16", kAtClosingBrace,
     "invalid value: integer `-1`, expected u16"},
    {kRdp + R"(,"port":3389.0})", "invalid type: floating point `3389.0`, expected u16",
     kAtClosingBrace, "invalid type: floating point `3389.0`, expected u16"},
    {kRdp + R"(,"port":"3389"})", "invalid type: string \"3389\", expected u16", kAtClosingBrace,
     "invalid type: string \"3389\", expected u16"},
    {kRdp + R"(,"port":"a\"\n"})", R"(invalid type: string "a\"\n", expected u16)", kAtClosingBrace,
     R"(invalid type: string "a\"\n", expected u16)"},
    // DEL and U+0080..U+009F are control characters too; U+00A0 is not.
    {kRdp + R"(,"port":"\u007f\u0080\u009f\u00a0"})",
     "invalid type: string \"\\u007f\\u0080\\u009f\xC2\xA0\", expected u16", kAtClosingBrace,
     "invalid type: string \"\\u007f\\u0080\\u009f\xC2\xA0\", expected u16"},
    {kLogin + R"(,"totp":{"secret":"","digits":4294967296}})",
     "invalid value: integer `4294967296`, expected u32", kAtClosingBrace,
     "invalid value: integer `4294967296`, expected u32"},
    {kLogin + R"(,"totp":{"secret":"","digits":1e1}})",
     "invalid type: floating point `10.0`, expected u32", kAtClosingBrace,
     "invalid type: floating point `10.0`, expected u32"},
    {kLogin + R"(,"totp":{"secret":"","period":18446744073709551616}})",
     "invalid type: floating point `18446744073709552000.0`, expected u64", kAtClosingBrace,
     "invalid type: floating point `18446744073709552000.0`, expected u64"},
    {kLogin + R"(,"totp":{"secret":"","period":-1}})", "invalid value: integer `-1`, expected u64",
     kAtClosingBrace, "invalid value: integer `-1`, expected u64"},
    {kLogin + R"(,"totp":{"secret":"","digits":"6"}})", "invalid type: string \"6\", expected u32",
     kAtClosingBrace, "invalid type: string \"6\", expected u32"},
    // Null only where a member is optional.
    {R"({"name":"x","notes":null,"type":"note"})", "invalid type: null, expected a string", 24,
     "invalid type: null, expected a string"},
    {R"({"name":"x","tags":null,"type":"note"})", "invalid type: null, expected a sequence", 23,
     "invalid type: null, expected a sequence"},
    {R"({"name":"x","fields":[{"label":"l","value":"v","hidden":null}],"type":"note"})",
     "invalid type: null, expected a boolean", 60, "invalid type: null, expected a boolean"},
    {kLogin + R"(,"totp":{"secret":"","digits":null}})", "invalid type: null, expected u32",
     kAtClosingBrace, "invalid type: null, expected u32"},
    {kRdp + R"(,"port":null})", "invalid type: null, expected u16", kAtClosingBrace,
     "invalid type: null, expected u16"},
    // Other wrong types: scalars at their last character, containers at their bracket.
    {R"({"name":[1]})", "invalid type: sequence, expected a string", 9,
     "invalid type: sequence, expected a string"},
    {R"({"name":"x","tags":["a",5],"type":"note"})", "invalid type: integer `5`, expected a string",
     25, "invalid type: integer `5`, expected a string"},
    {R"({"name":"x","fields":[{"label":"l","value":"v","hidden":"true"}],"type":"note"})",
     "invalid type: string \"true\", expected a boolean", 62,
     "invalid type: string \"true\", expected a boolean"},
    {"[]", "invalid type: sequence, expected struct Item", 1,
     "invalid type: sequence, expected struct Item"},
    {"null", "invalid type: null, expected struct Item", 4,
     "invalid type: null, expected struct Item"},
    {R"({"name":"x","fields":[5],"type":"note"})",
     "invalid type: integer `5`, expected struct CustomField", 23,
     "invalid type: integer `5`, expected struct CustomField"},
    {kLogin + R"(,"totp":[]})", "invalid type: sequence, expected struct TotpConfig",
     kAtClosingBrace, "invalid type: sequence, expected struct TotpConfig"},
    {kLogin + R"(,"urls":"x"})", "invalid type: string \"x\", expected a sequence", kAtClosingBrace,
     "invalid type: string \"x\", expected a sequence"},
    {R"({"name":"x","type":1})", "invalid type: integer `1`, expected a string", kAtClosingBrace,
     "invalid type: integer `1`, expected a string"},
    // Kinds and algorithms.
    {R"({"name":"x","type":"card"})", "unknown variant `card`, expected " + kKinds, 26,
     "unknown variant `card`, expected " + kKinds},
    {R"({"name":"x","type":"Note"})", "unknown variant `Note`, expected " + kKinds, kAtClosingBrace,
     "unknown variant `Note`, expected " + kKinds},
    {kLogin + R"(,"totp":{"secret":"","algorithm":"sha1"}})",
     "unknown variant `sha1`, expected " + kAlgorithms, kAtClosingBrace,
     "unknown variant `sha1`, expected " + kAlgorithms},
    {kLogin + R"(,"totp":{"secret":"","algorithm":{"SHA1":null}}})",
     "invalid type: map, expected a string", kAtClosingBrace,
     "invalid type: map, expected a string"},
    // Missing members: the first in declaration order, after everything present.
    {R"({"name":"x"})", "missing field `type`", 12, "missing field `type`"},
    {R"({"notes":"n"})", "missing field `name`", 13, "missing field `name`"},
    {R"({"type":"card"})", "missing field `name`", kAtClosingBrace, "missing field `name`"},
    {R"({"name":"","type":"login","username":""})", "missing field `password`", 40,
     "missing field `password`"},
    {R"({"name":"x","type":"login"})", "missing field `username`", kAtClosingBrace,
     "missing field `username`"},
    {R"({"name":"x","type":"rdp","password":"p","username":"u"})", "missing field `host`",
     kAtClosingBrace, "missing field `host`"},
    {R"({"name":"x","type":"api_key","endpoint":"e"})", "missing field `key`", kAtClosingBrace,
     "missing field `key`"},
    {kLogin + R"(,"totp":{"digits":6}})", "missing field `secret`", kAtClosingBrace,
     "missing field `secret`"},
    {R"({"name":"x","fields":[{"label":"l"}],"type":"note"})", "missing field `value`", 35,
     "missing field `value`"},
    {R"({"type":"login","username":"u","password":5,"name":"n"})",
     "invalid type: integer `5`, expected a string", kAtClosingBrace,
     "invalid type: integer `5`, expected a string"},
    // Base64.
    {kLogin + R"(,"totp":{"secret":"abc"}})", "Invalid padding", kAtClosingBrace,
     "Invalid padding"},
    {kLogin + R"(,"totp":{"secret":"Zh=="}})", "Invalid last symbol 104, offset 1.",
     kAtClosingBrace, "Invalid last symbol 104, offset 1."},
    // Repeated members: seen only in text; the parsed value keeps the last.
    {R"({"name":"a","name":"b","type":"note"})", "duplicate field `name`", 19, ""},
    {R"({"name":"x","fields":[{"label":"l","label":"m","value":""}],"type":"note"})",
     "duplicate field `label`", 43, ""},
    {R"({"name":"x","type":"note","type":"note"})", "duplicate field `type`", kAtClosingBrace, ""},
    {R"({"name":"x","type":"card","type":"note"})", "unknown variant `card`, expected " + kKinds,
     kAtClosingBrace, ""},
    {kLogin + R"(,"username":"v"})", "duplicate field `username`", kAtClosingBrace, ""},
    {kLogin + R"(,"totp":{"secret":"","secret":""}})", "duplicate field `secret`", kAtClosingBrace,
     ""},
    // Which fault is met first: written order for text, byte order of names for values.
    {R"({"name":"x","notes":5,"fields":7,"type":"note"})",
     "invalid type: integer `5`, expected a string", 21,
     "invalid type: integer `7`, expected a sequence"},
    {R"({"type":"login","username":5,"name":7})", "invalid type: integer `7`, expected a string",
     37, "invalid type: integer `7`, expected a string"},
    {R"({"name":"x","type":"login","username":5,"password":6})",
     "invalid type: integer `5`, expected a string", kAtClosingBrace,
     "invalid type: integer `6`, expected a string"},
    {kLogin + R"(,"totp":{"secret":"abc","digits":"6"}})", "Invalid padding", kAtClosingBrace,
     "invalid type: string \"6\", expected u32"},
    // A kind's member that does not read, before or after "type"; members read before a fault.
    {R"({"name":"x","username":5,"type":"login","password":"p"})",
     "invalid type: integer `5`, expected a string", kAtClosingBrace,
     "invalid type: integer `5`, expected a string"},
    {kLogin + R"(,"type":"rdp"})", "duplicate field `type`", kAtClosingBrace,
     "missing field `host`"},
    {kLogin + R"(,"urls":["a"],"urls":5})", "duplicate field `urls`", kAtClosingBrace,
     "invalid type: integer `5`, expected a sequence"},
};

TEST(ItemJson, ReadErrorsFromTextAndFromValues) {
  for (const ErrorCase& c : kErrorCases) {
    SCOPED_TRACE(c.input);
    // kAtClosingBrace becomes the input's length, because the closing brace is the last character
    // of these one-line inputs.
    const std::uint64_t column = c.column == kAtClosingBrace ? c.input.size() : c.column;
    auto read = read_both(c.input);
    ASSERT_FALSE(read.text);
    EXPECT_EQ(read.text.error(), (JsonError{c.message, JsonPosition{1, column}}));
    if (c.value_message.empty()) {
      EXPECT_TRUE(read.value) << read.value.error().text();
    } else {
      ASSERT_FALSE(read.value);
      // Errors from the value reader carry no position.
      EXPECT_EQ(read.value.error(), (JsonError{c.value_message, std::nullopt}));
    }
  }
}

// A member of the wrong type, [5] for urls or 7 for totp, is passed over in favour of the syntax
// error that follows it, reported at the input's last character.
TEST(ItemJson, AMemberThatDoesNotReadYieldsToALaterSyntaxError) {
  for (const std::string& input :
       {kLogin + R"(,"urls":[5],})", kLogin + R"(,"port":1,"totp":7,])"}) {
    SCOPED_TRACE(input);
    auto read = item_from_json(input);
    ASSERT_FALSE(read);
    // A brace right after a comma is a trailing comma; a bracket where a member name should start
    // is a missing quote.
    const std::string message = input.back() == '}' ? "trailing comma" : "expected `\"`";
    EXPECT_EQ(read.error(), (JsonError{message, JsonPosition{1, input.size()}}));
  }
}

TEST(ItemJson, RepeatedNamesInAValueKeepTheLast) {
  // The value reader keeps the last of each repeated name: "card" is replaced by "note" and "a" by
  // "b", so the earlier unknown kind does no harm.
  auto read = read_both(R"({"name":"a","type":"card","name":"b","type":"note"})");
  ASSERT_TRUE(read.value);
  EXPECT_EQ(*read.value, note_named("b"));
}

TEST(ItemJson, ErrorsCountLinesOfTheWholeDocument) {
  const std::string input =
      "{\n  \"name\": \"x\",\n  \"type\": \"login\",\n  \"username\": \"u\"\n}";
  auto read = item_from_json(input);
  ASSERT_FALSE(read);
  // The fifth line holds only the closing brace, so the missing member is reported at column 1 of
  // it.
  EXPECT_EQ(read.error().text(), "missing field `password` at line 5 column 1");
}

TEST(ItemJson, ItemInsideALargerDocument) {
  const std::string input = R"({"items": [{"name":"a","type":"note"}, {"name":"b"}]})";
  JsonReader reader(input);
  std::vector<Item> items;
  JsonTextIn in(reader);
  // The outer object and list are read with JsonTextIn, and each element is read by
  // deserialize_item straight into a new vector slot.
  auto read = in.object("struct Answer", [&](std::string_view, JsonTextIn& value) {
    return value.list(
        [&](JsonTextIn& element) { return deserialize_item(element, items.emplace_back()); });
  });
  ASSERT_FALSE(read);
  // Column 51 is the brace that closes {"name":"b"}, counted across the whole document.
  EXPECT_EQ(read.error().text(), "missing field `type` at line 1 column 51");
  // The slot for the failed second element remains, while the first holds the fully read note.
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0], note_named("a"));
}

TEST(ItemJson, MalformedInputAlwaysGivesOneError) {
  // Every proper prefix of a valid serialization must fail with a position. Then every byte is
  // replaced in turn by eight different characters, and any failure must still carry a position.
  const std::string valid(serialize_item(full_login()));
  for (std::size_t size = 0; size < valid.size(); ++size) {
    SCOPED_TRACE(size);
    auto read = item_from_json(valid.substr(0, size));
    ASSERT_FALSE(read);
    ASSERT_TRUE(read.error().position);
  }
  for (std::size_t at = 0; at < valid.size(); ++at) {
    for (char replacement : {'"', '{', ']', ',', '\\', '\x01', '\xff', '9'}) {
      std::string broken = valid;
      broken[at] = replacement;
      auto read = item_from_json(broken);  // must not crash; a few mutations stay valid
      if (!read) {
        ASSERT_TRUE(read.error().position);
      }
    }
  }
}

TEST(VaultMetaJson, ReadsAndWritesTheName) {
  // Undeclared members and the white space around the object are ignored.
  auto read = vault_meta_from_json(R"( {"extra":[1],"name":"Team"} )");
  ASSERT_TRUE(read);
  EXPECT_EQ(read->name, "Team");
  EXPECT_EQ(serialize_vault_meta(*read), R"({"name":"Team"})");

  auto missing = vault_meta_from_json("{}");
  ASSERT_FALSE(missing);
  // Column 2 is the closing brace of "{}".
  EXPECT_EQ(missing.error().text(), "missing field `name` at line 1 column 2");
  auto wrong = deserialize_vault_meta(nlohmann::json::array());
  ASSERT_FALSE(wrong);
  EXPECT_EQ(wrong.error().text(), "invalid type: sequence, expected struct VaultMeta");
}

TEST(KdfParamsJson, DynamicValueIsSortedAndReadBack) {
  const KdfParams params{65536, 3, 4, {1, 2, 3}};
  // The dynamic value keeps its keys sorted, so the dump orders them alphabetically, unlike the
  // text writer's declared order.
  const nlohmann::json value = KdfParams::to_json(params);
  EXPECT_EQ(value.dump(), R"({"m_cost_kib":65536,"p_cost":4,"salt":"AQID","t_cost":3})");
  auto read = KdfParams::from_json(value);
  ASSERT_TRUE(read);
  EXPECT_EQ(*read, params);
}

TEST(KdfParamsJson, ReadErrors) {
  const std::pair<const char*, const char*> cases[] = {
      {R"({"m_cost_kib":8,"t_cost":1,"p_cost":1})", "missing field `salt`"},
      {R"({"salt":"","p_cost":1})", "missing field `m_cost_kib`"},
      {R"({"m_cost_kib":4294967296,"t_cost":1,"p_cost":1,"salt":""})",
       "invalid value: integer `4294967296`, expected u32"},
      {R"({"m_cost_kib":8,"t_cost":1,"p_cost":1,"salt":"A"})", "Invalid input length: 1"},
      {"[8,1,1,\"\"]", "invalid type: sequence, expected struct KdfParams"},
  };
  for (const auto& [input, message] : cases) {
    SCOPED_TRACE(input);
    // These are parsed into dynamic values first, so every error comes from the value reader and
    // has no position.
    auto read = KdfParams::from_json(nlohmann::json::parse(input));
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error(), (JsonError{message, std::nullopt}));
  }
}

TEST(KdfParamsJson, TextFormInsideAProfile) {
  const KdfParams params{8, 1, 1, {0xAA}};
  const std::string profile = R"({"email":"a@b","kdf":)" + serialize_kdf_params(params) + "}";
  EXPECT_EQ(profile,
            R"({"email":"a@b","kdf":{"m_cost_kib":8,"t_cost":1,"p_cost":1,"salt":"qg=="}})");
  JsonReader reader(profile);
  JsonTextIn in(reader);
  KdfParams read;
  // Only "kdf" is read as KdfParams; value.skip() moves the reader past every other member.
  auto done = in.object("struct Profile", [&](std::string_view name, JsonTextIn& value) {
    if (name == "kdf") return deserialize_kdf_params(value, read);
    return value.skip();
  });
  ASSERT_TRUE(done);
  EXPECT_EQ(read, params);
}

}  // namespace
}  // namespace larkspire::core
