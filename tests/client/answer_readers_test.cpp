// The answer readers read an answer's text straight into its records, and accept and refuse what
// the value readers do for the parsed text: of a member given twice the later counts, members
// not listed are skipped, and text that is not one JSON value fails.

#include <gtest/gtest.h>

#include "larkspire/client/api_records.hpp"
#include "larkspire/client/server_request.hpp"
#include "larkspire/core/item_json.hpp"

namespace larkspire::client {
namespace {

const std::string kAnswerId = "67e55044-10b1-426f-9247-bb680e5fe0c8";

struct AnswerCase {
  std::string what;
  std::string text;
  bool reads;
};

// Reads every case both ways and expects the same outcome, the one the case names.
template <typename FromText, typename FromValue>
void expect_as_parsed(const std::vector<AnswerCase>& cases, FromText from_text,
                      FromValue from_value) {
  for (const AnswerCase& c : cases) {
    SCOPED_TRACE(c.what + ": " + c.text);
    auto read = from_text(c.text);
    auto parsed = from_value(parse_answer(c.text));
    EXPECT_EQ(read.has_value(), c.reads);
    ASSERT_EQ(read.has_value(), parsed.has_value());
    if (read) {
      EXPECT_TRUE(*read == *parsed);
    }
  }
}

std::string item_object(const std::string& members) {
  return R"({"id":")" + kAnswerId + R"(",)" + members + "}";
}

TEST(AnswerReaders, ItemPagesReadAsTheirParsedValue) {
  const std::string items = "[" + item_object(R"("revision":3,"blob":"QUJD")") + "," +
                            item_object(R"("revision":4,"blob":null)") + "," +
                            item_object(R"("revision":-5)") + "]";
  auto page = [&](const std::string& before, const std::string& after = "") {
    return "{" + before + R"("seq":9,"key_version":2,"items":)" + items + after + "}";
  };
  std::string deep = "1";
  for (int level = 0; level < 120; ++level) deep = "[" + deep + "]";
  std::string too_deep = "1";
  for (int level = 0; level < 127; ++level) too_deep = "{\"a\":" + too_deep + "}";

  const std::vector<AnswerCase> cases = {
      {"plain", page(""), true},
      {"blanks everywhere", " \n{ \"seq\" : 9 ,\t\"key_version\":2 , \"items\" : [ ] }\r\n", true},
      {"members not listed, of every kind", page(R"("x":{"y":[1,"2",null,true,{}]},"z":-1e9,)"),
       true},
      {"a member not listed nested deep", page(R"("x":)" + deep + ","), true},
      {"a member not listed nested too deep", page(R"("x":)" + too_deep + ","), false},
      {"a fault inside a member not listed", page(R"("x":[1,,2],)"), false},
      {"a bad escape inside a member not listed", page(R"("x":"\q",)"), false},
      {"an earlier bad seq replaced", page(R"("seq":"x",)"), true},
      {"a later bad seq", page("", R"(,"seq":"x")"), false},
      {"an earlier bad item list replaced", page(R"("items":[{"id":5}],)"), true},
      {"a later empty item list", page("", R"(,"items":[])"), true},
      {"a repeated blob in one item",
       R"({"seq":1,"key_version":1,"items":[)" +
           item_object(R"("blob":"QUJD","revision":1,"blob":null)") + "]}",
       true},
      {"a later bad id in one item",
       R"({"seq":1,"key_version":1,"items":[)" + item_object(R"("revision":1,"id":"x")") + "]}",
       false},
      {"an escaped blob",
       R"({"seq":1,"key_version":1,"items":[)" + item_object(R"("revision":1,"blob":"QU\u004aD")") +
           "]}",
       true},
      {"a blob that is a number",
       R"({"seq":1,"key_version":1,"items":[)" + item_object(R"("revision":1,"blob":5)") + "]}",
       false},
      {"items missing", R"({"seq":1,"key_version":1})", false},
      {"items null", R"({"seq":1,"key_version":1,"items":null})", false},
      {"key_version 2^31", R"({"seq":1,"key_version":2147483648,"items":[]})", false},
      {"seq with an exponent", R"({"seq":1e2,"key_version":1,"items":[]})", false},
      {"seq minus zero", R"({"seq":-0,"key_version":1,"items":[]})", true},
      {"seq beyond 64 bits", R"({"seq":18446744073709551616,"key_version":1,"items":[]})", false},
      {"trailing characters", page("") + " x", false},
      {"two values", page("") + page(""), false},
      {"cut short", page("").substr(0, 40), false},
      {"empty", "", false},
      {"a list", "[" + page("") + "]", false},
      {"null", "null", false},
  };
  expect_as_parsed(cases, ApiItems::from_answer, ApiItems::from_json);

  auto read = ApiItems::from_answer(page(R"("seq":"x",)", R"(,"items":[])"));
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(read->seq, 9);
  EXPECT_TRUE(read->items.empty());
}

TEST(AnswerReaders, WholeAnswersReadAsTheirParsedValue) {
  expect_as_parsed({{"revision", R"({"revision":7})", true},
                    {"repeated", R"({"revision":7.5,"revision":8})", true},
                    {"a later fraction", R"({"revision":8,"revision":7.5})", false},
                    {"text", R"({"revision":"7"})", false}},
                   ApiWrite::from_answer, ApiWrite::from_json);

  const std::string user = R"({"user_id":")" + kAnswerId + R"(","email":"a@b","name":"A",)";
  expect_as_parsed(
      {{"without role", user + R"("public_key":"AAAA"})", true},
       {"with role", user + R"("role":"reader","public_key":"AAAA"})", true},
       {"role null", user + R"("role":null,"public_key":"AAAA"})", false},
       {"public key repeated", user + R"("public_key":"AAAA","public_key":"AQ=="})", true},
       {"public key not Base64", user + R"("public_key":"AAA"})", false},
       {"email missing", R"({"user_id":")" + kAnswerId + R"(","name":"A","public_key":""})",
        false}},
      ApiMember::from_answer, ApiMember::from_json);

  const std::string login = R"("user_id":")" + kAnswerId +
                            R"(","name":"Ann","is_admin":true,"encrypted_private_key":"AQ==")";
  expect_as_parsed({{"login", R"({"token":"t0k",)" + login + "}", true},
                    {"token repeated", R"({"token":"old",)" + login + R"(,"token":"t"})", true},
                    {"is_admin a number", R"({"token":"t",)" + login + R"(,"is_admin":1})", false},
                    {"not JSON", "token=t0k", false}},
                   Login::from_answer, Login::from_json);

  const std::string kdf = R"("m_cost_kib":8,"t_cost":1,"p_cost":1)";
  expect_as_parsed({{"parameters", "{" + kdf + R"(,"salt":"c2FsdA=="})", true},
                    {"salt repeated", "{" + kdf + R"(,"salt":"AAAA","salt":"c2FsdA=="})", true},
                    {"salt missing", "{" + kdf + "}", false},
                    {"m_cost_kib negative", "{" + kdf + R"(,"salt":"","m_cost_kib":-1})", false}},
                   core::read_kdf_params_answer,
                   [](const nlohmann::json& value) { return core::KdfParams::from_json(value); });
  EXPECT_EQ(core::read_kdf_params_answer("{" + kdf + R"(,"salt":"AAAA","salt":"c2FsdA=="})")->salt,
            (std::vector<std::uint8_t>{'s', 'a', 'l', 't'}));
}

TEST(AnswerReaders, ListsInTheirMemberReadAsTheirParsedValue) {
  const std::string vault = R"({"id":")" + kAnswerId +
                            R"(","meta":"AQID","key_version":1,"role":"owner","wrapped_key":""})";
  expect_as_parsed(
      {{"two vaults", R"({"vaults":[)" + vault + "," + vault + "]}", true},
       {"none", R"({"vaults":[]})", true},
       {"replaced by a later list", R"({"vaults":[{}],"other":1,"vaults":[)" + vault + "]}", true},
       {"an empty object", R"({"vaults":[)" + vault + ",{}]}", false},
       {"vaults missing", R"({"other":[]})", false},
       {"vaults null", R"({"vaults":null})", false},
       {"a list of vaults alone", "[" + vault + "]", false}},
      read_vault_list, [](const nlohmann::json& value) {
        return list_from_json<ApiVault>(answer_member(value, "vaults"));
      });

  const std::string member =
      R"({"user_id":")" + kAnswerId + R"(","email":"a@b","name":"A","public_key":"AAAA"})";
  expect_as_parsed(
      {{"one member", R"({"members":[)" + member + "]}", true},
       {"a member without email", R"({"members":[{"user_id":")" + kAnswerId + R"("}]})", false},
       {"members a text", R"({"members":"x"})", false}},
      read_member_list, [](const nlohmann::json& value) {
        return list_from_json<ApiMember>(answer_member(value, "members"));
      });
}

TEST(AnswerReaders, TextMemberOfAnAnswer) {
  struct TextMemberCase {
    const char* text;
    std::optional<std::string> member;
  } cases[] = {
      {R"({"error":"disk full"})", "disk full"},
      {R"( {"code":1, "error" : "caf\u00e9 \"x\""} )", "caf\xC3\xA9 \"x\""},
      {R"({"error":5})", std::nullopt},
      {R"({"error":"a","error":5})", std::nullopt},
      {R"({"error":5,"error":"b"})", "b"},
      {R"({"Error":"a"})", std::nullopt},
      {R"(["error"])", std::nullopt},
      {R"({"error":"a"} x)", std::nullopt},
      {R"({"error":"a","x":[})", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(answer_text_member(c.text, "error"), c.member);
  }
}

// The text the readers get is the decoded body, and its status errors are read_answer's.
TEST(AnswerReaders, AnswerTextIsTheDecodedBody) {
  struct BodyCase {
    unsigned status;
    std::string body;
    std::string content_type;
    std::string text;  // for a 2xx answer
  } cases[] = {
      {200, "{\"name\":\"caf\xE9\"}", "application/json; charset=iso-8859-1",
       "{\"name\":\"caf\xC3\xA9\"}"},
      {200, std::string("\xFF\xFE{\0}\0", 6), "application/json; charset=utf-8", "{}"},
      {200, "\xEF\xBB\xBF[1]", "", "[1]"},
      {200, "{\"name\":\"\xFF\"}", "", "{\"name\":\"\xEF\xBF\xBD\"}"},
      {204, "", "", ""},
      {500, "{\"error\":\"caf\xE9\"}", "text/plain; charset=windows-1252", ""},
      {502, "  <html>bad gateway</html>\r\n", "", ""},
      {401, "", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    HttpResponse response;
    response.status = c.status;
    response.body = core::SecretString(c.body);
    if (!c.content_type.empty()) {
      response.headers.push_back({"Content-Type", core::SecretString(c.content_type)});
    }
    auto value = read_answer(response, true);
    auto text = read_answer_text(response, true);
    ASSERT_EQ(text.has_value(), value.has_value());
    if (text) {
      EXPECT_EQ(*text, c.text);
      EXPECT_EQ(parse_answer(*text), *value);
    } else {
      EXPECT_EQ(text.error(), value.error());
    }
  }
  HttpResponse failed;
  failed.status = 500;
  failed.body = core::SecretString("{\"error\":\"caf\xE9\"}");
  failed.headers.push_back({"Content-Type", core::SecretString("text/plain; charset=latin1")});
  EXPECT_EQ(read_answer_text(failed, true).error(), ClientError::api(500, "caf\xC3\xA9"));
}

}  // namespace
}  // namespace larkspire::client
