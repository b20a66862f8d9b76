#include "larkspire/client/server_request.hpp"

#include <gtest/gtest.h>

#include "client/loopback_server.hpp"

namespace larkspire::client {
namespace {

using testing::http_answer;
using testing::LoopbackServer;
using testing::ReceivedRequest;

TEST(NormalizeServerUrl, TrimsBlanksAndTrailingSlashes) {
  struct Case {
    const char* typed;
    const char* normalized;
  } cases[] = {
      {"https://vault.example.com", "https://vault.example.com"},
      {"  https://vault.example.com/  ", "https://vault.example.com"},
      {"\u00A0\u3000http://h:8080///\t\n", "http://h:8080"},
      {"http://h/base/path/", "http://h/base/path"},
      {"http://h//x", "http://h//x"},
      {"///", ""},
      {"  / /  ", "/ "},
      {"http://h/ /", "http://h/ "},
      {"", ""},
      {"h", "h"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    EXPECT_EQ(normalize_server_url(c.typed), c.normalized);
  }
}

TEST(PathSlots, FormUrlencodeAndIntegers) {
  EXPECT_EQ(form_urlencode("a.b-c_d*e@example.com"), "a.b-c_d*e%40example.com");
  EXPECT_EQ(form_urlencode("john doe+x/y?&=~"), "john+doe%2Bx%2Fy%3F%26%3D%7E");
  EXPECT_EQ(form_urlencode("\xC3\xA9\x01"), "%C3%A9%01");
  EXPECT_EQ(form_urlencode(""), "");
  EXPECT_EQ(path_integer(0), "0");
  EXPECT_EQ(path_integer(-42), "-42");
  EXPECT_EQ(path_integer(INT64_MIN), "-9223372036854775808");
  auto id = core::parse_uuid("67E55044-10B1-426F-9247-BB680E5FE0C8");
  ASSERT_TRUE(id);
  EXPECT_EQ(path_uuid(*id), "67e55044-10b1-426f-9247-bb680e5fe0c8");
}

TEST(JsonBody, CompactSortedAndMinimallyEscaped) {
  nlohmann::json body = {{"zeta", 1},
                         {"auth_key", "QUJD"},
                         {"email", "\xC3\xA9\"\\/\x01\x1F\x7F\u2028"},
                         {"kdf", {{"t_cost", 3}, {"m_cost_kib", 65536}}},
                         {"invite", nullptr},
                         {"base_revision", -7}};
  auto text = json_body(body);
  ASSERT_TRUE(text);
  EXPECT_EQ(
      *text,
      "{\"auth_key\":\"QUJD\",\"base_revision\":-7,\"email\":\"\xC3\xA9\\\"\\\\/\\u0001\\u001f"
      "\x7F\u2028\",\"invite\":null,\"kdf\":{\"m_cost_kib\":65536,\"t_cost\":3},\"zeta\":1}");
  auto bad = json_body({{"name", "\xFF"}});
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().kind, ClientErrorKind::Network);
}

HttpResponse answer(unsigned status, std::string body, std::string content_type = "") {
  HttpResponse response;
  response.status = status;
  response.body = core::SecretString(std::move(body));
  if (!content_type.empty()) {
    response.headers.push_back({"Content-Type", core::SecretString(content_type)});
  }
  return response;
}

TEST(ReadAnswer, StatusMapping) {
  struct Case {
    unsigned status;
    std::string body;
    bool sent_token;
    std::optional<ClientErrorKind> kind;  // none for success
    std::string message;
  } cases[] = {
      {200, "{\"ok\":true}", true, std::nullopt, ""},
      {204, "", true, std::nullopt, ""},
      {299, "[]", false, std::nullopt, ""},
      {401, "{\"error\":\"bad\"}", false, ClientErrorKind::Unauthorized, "wrong email or password"},
      {401, "", true, ClientErrorKind::SessionExpired, "your session has expired; sign in again"},
      {403, "", true, ClientErrorKind::Forbidden, "you do not have permission to do that"},
      {404, "", true, ClientErrorKind::NotFound, "not found"},
      {409, "", true, ClientErrorKind::Conflict,
       "this was changed elsewhere; the latest version has been loaded, try again"},
      {500, "{\"error\":\"disk full\"}", true, ClientErrorKind::Api,
       "server error (500): disk full"},
      {500, " {\"error\": 5} ", true, ClientErrorKind::Api, "server error (500): {\"error\": 5}"},
      {502, "  <html>bad gateway</html>\r\n", true, ClientErrorKind::Api,
       "server error (502): <html>bad gateway</html>"},
      {503, "\u3000 ", true, ClientErrorKind::Api, "server error (503): "},
      {400, "[\"error\"]", true, ClientErrorKind::Api, "server error (400): [\"error\"]"},
      {402, "", true, ClientErrorKind::Api, "server error (402): "},
      {300, "", true, ClientErrorKind::Api, "server error (300): "},
      {101, "", true, ClientErrorKind::Api, "server error (101): "},
      {410, "{\"error\":\"\"}", true, ClientErrorKind::Api, "server error (410): "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status);
    auto result = read_answer(answer(c.status, c.body), c.sent_token);
    if (!c.kind) {
      EXPECT_TRUE(result);
      continue;
    }
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind, *c.kind);
    EXPECT_EQ(result.error().message(), c.message);
  }
}

TEST(ReadAnswer, BodyDecodedByCharsetThenParsed) {
  struct Case {
    std::string body;
    std::string content_type;
    nlohmann::json value;
  } cases[] = {
      {"{\"name\":\"caf\xE9\"}", "application/json; charset=iso-8859-1", {{"name", "caf\xC3\xA9"}}},
      {std::string("\xFF\xFE{\0}\0", 6), "application/json; charset=utf-8",
       nlohmann::json::object()},
      {"{\"name\":\"caf\xC3\xA9\"}", "application/json; charset=bogus", {{"name", "caf\xC3\xA9"}}},
      {"{\"name\":\"\xC3\xA9\"}", "application/json", {{"name", "\xC3\xA9"}}},
      {"{\"name\":\"\xFF\"}", "", {{"name", "\uFFFD"}}},
      {"\n [1, 2] \t", "", {1, 2}},
      {"", "", nullptr},
      {"not json", "text/plain", nullptr},
      {"{\"a\":1} trailing", "", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    auto result = read_answer(answer(200, c.body, c.content_type), true);
    ASSERT_TRUE(result);
    EXPECT_EQ(*result, c.value);
  }
}

std::string repeated(std::string_view piece, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i) out.append(piece);
  return out;
}

// A server's error text reaches the page cut to its first 1,000 characters and an ellipsis,
// whether it is the body or its "error" member, counted in characters of the decoded text.
TEST(ReadAnswer, ServerErrorTextsAreBounded) {
  const std::string a999 = repeated("a", 999);
  const std::string e_acute = "\xC3\xA9";        // 2 bytes
  const std::string snowman = "\xE2\x98\x83";    // 3 bytes
  const std::string emoji = "\xF0\x9F\x98\x80";  // 4 bytes
  const std::string more = "\u2026";
  struct Case {
    const char* what;
    std::string body;
    std::string content_type;
    std::string message;
  } cases[] = {
      {"999 characters", a999, "", a999},
      {"1,000 characters", a999 + "b", "", a999 + "b"},
      {"1,001 characters", a999 + "bc", "", a999 + "b" + more},
      {"much longer", repeated("x", 1 << 20), "", repeated("x", 1000) + more},
      {"blanks around do not count", "  \n" + a999 + "b \r\n", "", a999 + "b"},
      {"two-byte character at the cut", a999 + e_acute + e_acute, "", a999 + e_acute + more},
      {"three-byte character last", a999 + snowman, "", a999 + snowman},
      {"four-byte characters", repeated(emoji, 1001), "", repeated(emoji, 1000) + more},
      {"error member", "{\"error\":\"" + a999 + "bc\"}", "", a999 + "b" + more},
      {"error member of 1,000", "{\"error\":\"" + repeated(snowman, 1000) + "\"}", "",
       repeated(snowman, 1000)},
      {"escaped error member", "{\"error\":\"" + repeated("\\u00e9", 1001) + "\"}", "",
       repeated(e_acute, 1000) + more},
      // Each of these bytes decodes to a character of three UTF-8 bytes.
      {"windows-1252", repeated("\x80", 1500), "text/html; charset=windows-1252",
       repeated("\u20AC", 1000) + more},
      {"windows-1252 of 1,000", repeated("\xE9", 1000), "text/html; charset=iso-8859-1",
       repeated(e_acute, 1000)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto result = read_answer(answer(500, c.body, c.content_type), true);
    ASSERT_FALSE(result);
    ASSERT_EQ(result.error().kind, ClientErrorKind::Api);
    EXPECT_EQ(result.error().message(), "server error (500): " + c.message);
  }
}

TEST(SendRequest, OverLoopback) {
  LoopbackServer server([](const ReceivedRequest& request) {
    if (request.target == "/base/v1/vaults") {
      return http_answer(200, "{\"vaults\":[]}", {"Content-Type: application/json"});
    }
    if (request.target == "/base/v1/login") return http_answer(401, "");
    return http_answer(500, "{\"error\":\"disk full\"}");
  });
  HttpClient http;
  std::string base = server.url("/base");

  auto listed = send_request(http, base, "/v1/vaults", HttpMethod::Get, "t0k", std::nullopt);
  ASSERT_TRUE(listed);
  EXPECT_EQ(answer_member(*listed, "vaults"), nlohmann::json::array());
  auto seen = server.requests().back();
  EXPECT_EQ(seen.header("Authorization"), "Bearer t0k");
  EXPECT_EQ(seen.header("Accept"), "*/*");
  EXPECT_EQ(seen.header("Content-Type"), std::nullopt);

  auto login = send_request(http, base, "/v1/login", HttpMethod::Post, std::nullopt,
                            nlohmann::json{{"email", "a@b"}, {"auth_key", "QQ=="}});
  ASSERT_FALSE(login);
  EXPECT_EQ(login.error().message(), "wrong email or password");
  seen = server.requests().back();
  EXPECT_EQ(seen.header("Authorization"), std::nullopt);
  EXPECT_EQ(seen.header("Content-Type"), "application/json");
  EXPECT_EQ(seen.body, "{\"auth_key\":\"QQ==\",\"email\":\"a@b\"}");

  auto failed = send_request(http, base, "/v1/other", HttpMethod::Delete, "t0k", std::nullopt);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), ClientError::api(500, "disk full"));

  auto no_scheme =
      send_request(http, "127.0.0.1:1", "/v1/vaults", HttpMethod::Get, "t0k", std::nullopt);
  ASSERT_FALSE(no_scheme);
  EXPECT_EQ(no_scheme.error().kind, ClientErrorKind::Network);
  EXPECT_EQ(no_scheme.error().message().rfind("cannot reach the server: ", 0), 0u);
}

// A server address whose path holds a blank: the request reaches the server with it encoded.
TEST(SendRequest, AServerPathWithABlankIsEncoded) {
  LoopbackServer server([](const ReceivedRequest&) { return http_answer(200, "{}"); });
  HttpClient http;
  auto listed =
      send_request(http, server.url("/a b"), "/v1/vaults", HttpMethod::Get, "t0k", std::nullopt);
  ASSERT_TRUE(listed) << listed.error().message();
  EXPECT_EQ(server.requests().back().target, "/a%20b/v1/vaults");
}

TEST(SendRequest, BodyCutShortIsNetworkEvenForSuccess) {
  LoopbackServer server([](const ReceivedRequest&) {
    return std::string("HTTP/1.1 200 OK\r\nContent-Length: 50\r\n\r\n{}");
  });
  HttpClient http;
  auto result = send_request(http, server.url(), "/v1/logout", HttpMethod::Post, "t", std::nullopt);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(),
            ClientError::network("error reading response body: Transferred a partial file"));
}

TEST(AnswerMember, NullWhenAbsent) {
  EXPECT_TRUE(answer_member(nlohmann::json::array(), "invite").is_null());
  EXPECT_TRUE(answer_member(nlohmann::json(), "invite").is_null());
  EXPECT_TRUE(answer_member({{"Invite", "x"}}, "invite").is_null());
  EXPECT_EQ(answer_member({{"invite", "x"}}, "invite"), "x");
}

}  // namespace
}  // namespace larkspire::client
