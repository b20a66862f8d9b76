// The checks every route makes before it touches state: what a faulty client sends is refused
// with a status and a text that names the fault.

#include <gtest/gtest.h>

#include "server_test_support.hpp"
#include "support/wire_formats.hpp"

namespace larkspire::testing {
namespace {

using nlohmann::json;

// Fixture with one owner and one vault; the header helpers give the exact sets that a well-formed
// request carries.
class RequestChecks : public ServerTest {
 protected:
  void SetUp() override {
    ServerTest::SetUp();
    owner = add_account("owner@example.com");
    vault = add_vault({{&owner, "owner"}});
  }

  httplib::Headers json_headers() const {
    return {{"Accept", "*/*"},
            {"Content-Type", "application/json"},
            {"Authorization", "Bearer " + owner.token}};
  }
  // Headers for a request without a body, which must not carry Content-Type.
  httplib::Headers plain_headers() const {
    return {{"Accept", "*/*"}, {"Authorization", "Bearer " + owner.token}};
  }
  // Headers for the sign-in routes, which refuse an Authorization header.
  static httplib::Headers anonymous_json() {
    return {{"Accept", "*/*"}, {"Content-Type", "application/json"}};
  }

  // A valid save for a new item, so a case can change one member and leave the rest correct.
  json save_body() const {
    return {{"base_revision", 0}, {"blob", b64(sealed())}, {"key_version", 1}};
  }
  static json register_body() { return registration_body("new@example.com"); }

  TestAccount owner;
  std::string vault;
};

// One request built in full, and the status and error text its answer must have.
struct Case {
  std::string what;
  std::string method;
  std::string target;
  std::string body;
  httplib::Headers headers;
  int status;
  std::string error;  // a part of the answer's error text
};

TEST_F(RequestChecks, RefusesMalformedRequestsAndNamesTheFault) {
  const std::string item = items_path(vault, random_uuid());
  json save = save_body();
  // The same members as the save body with blob first: valid JSON, but out of sorted order and so
  // not compact.
  std::string unsorted =
      R"({"blob":")" + save["blob"].get<std::string>() + R"(","base_revision":0,"key_version":1})";
  // nlohmann::json keeps object members in a sorted map and dump writes no white space, so these
  // edit a valid body and still yield the compact form, leaving only the named member at fault.
  auto with = [](json body, const std::string& key, json value) {
    body[key] = std::move(value);
    return body.dump();
  };
  auto without = [](json body, const std::string& key) {
    body.erase(key);
    return body.dump();
  };
  // A valid registration apart from one extra member inside kdf.
  json kdf_extra = register_body();
  kdf_extra["kdf"]["x"] = 1;
  // rotate has an extra member in its first members entry; rotate_revision removes it and gives
  // its only item a revision as text, so each of the two has exactly one fault.
  json rotate = {
      {"items", json::array()},
      {"key_version", 1},
      {"members", {{{"user_id", owner.user_id}, {"wrapped_key", b64(wrapped_key())}, {"x", 1}}}},
      {"meta", b64(sealed())}};
  json rotate_revision = rotate;
  rotate_revision["members"][0].erase("x");
  rotate_revision["items"] = {{{"blob", b64(sealed())}, {"id", random_uuid()}, {"revision", "1"}}};
  json create = {
      {"id", random_uuid()}, {"meta", b64(sealed())}, {"wrapped_key", b64(wrapped_key())}};
  // wrapped_key gives 32 + sealed(32) = 32 + 73 = 105 bytes, and popping one leaves 104. Likewise
  // sealed(31) is 1 + 24 + 31 + 16 = 72, one short of the 73 a private key needs. A 40-byte blob
  // falls below the 41 bytes that 1 + 24 + 16 take.
  Bytes short_key = wrapped_key();
  short_key.pop_back();
  std::string upper_vault = vault;
  // The cast to unsigned char keeps toupper defined for every byte.
  for (char& c : upper_vault) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));

  // The compact-JSON cases need sorted members, no white space, no duplicate member and no escape
  // where the plain character would do. The cut at 4 * 14 + 2 leaves 58 characters, not a multiple
  // of four, so the padding is missing. Both auth_key strings are 44 characters. '_' lies outside
  // the standard alphabet, and in the last group "AAB=" the final character sets one of the two
  // bits past the 16 decoded bits. 2147483648 is one above the largest signed 32-bit value.
  const std::vector<Case> cases = {
      // The body's form.
      {"members out of order", "PUT", item, unsorted, json_headers(), 400, "compact JSON"},
      {"white space", "POST", "/v1/prelogin", R"({"email": "a@x"})", anonymous_json(), 400,
       "compact JSON"},
      {"duplicate member", "POST", "/v1/prelogin", R"({"email":"a@x","email":"b@x"})",
       anonymous_json(), 400, "compact JSON"},
      {"needless escape", "POST", "/v1/prelogin", R"({"email":"\u0061@x"})", anonymous_json(), 400,
       "compact JSON"},
      {"not JSON", "POST", "/v1/prelogin", "email=a@x", anonymous_json(), 400, "body is not JSON"},
      {"deep nesting", "POST", "/v1/prelogin", std::string(40, '[') + std::string(40, ']'),
       anonymous_json(), 400, "nests deeper"},
      {"not an object", "POST", "/v1/prelogin", R"(["a@x"])", anonymous_json(), 400,
       "not a JSON object"},
      {"extra member", "POST", "/v1/prelogin", R"({"email":"a@x","x":1})", anonymous_json(), 400,
       "unexpected member `x`"},
      {"missing member", "PUT", item, without(save, "key_version"), json_headers(), 400,
       "missing member `key_version`"},
      {"text as number", "POST", "/v1/prelogin", R"({"email":1})", anonymous_json(), 400,
       "`email` is not a text"},
      {"fraction", "PUT", item, with(save, "key_version", 1.0), json_headers(), 400,
       "`key_version` is not an integer"},
      {"key version above 32 bits", "PUT", item, with(save, "key_version", 2147483648LL),
       json_headers(), 400, "`key_version` is out of range"},
      {"invite as number", "POST", "/v1/register", with(register_body(), "invite", 5),
       anonymous_json(), 400, "`invite` is neither a text nor null"},
      {"negative memory cost", "POST", "/v1/register",
       with(register_body(), "kdf",
            {{"m_cost_kib", -1}, {"p_cost", 1}, {"salt", "AA=="}, {"t_cost", 1}}),
       anonymous_json(), 400, "`kdf.m_cost_kib` is out of range"},
      {"nested extra member", "POST", "/v1/register", kdf_extra.dump(), anonymous_json(), 400,
       "unexpected member `kdf.x`"},
      {"list entry extra member", "POST", "/v1/vaults/" + vault + "/rotate", rotate.dump(),
       json_headers(), 400, "unexpected member `members[0].x`"},
      {"item revision as text", "POST", "/v1/vaults/" + vault + "/rotate", rotate_revision.dump(),
       json_headers(), 400, "`items[0].revision` is not an integer"},
      // Ids, Base64 and sizes.
      {"upper-case id in path", "GET", "/v1/vaults/" + upper_vault + "/items?since=0", "",
       plain_headers(), 400, "vault id in the path is not a lower-case hyphenated UUID"},
      {"upper-case id in body", "POST", "/v1/vaults", with(create, "id", upper_vault),
       json_headers(), 400, "`id` is not a lower-case hyphenated UUID"},
      {"unpadded Base64", "PUT", item, with(save, "blob", b64(sealed()).substr(0, 4 * 14 + 2)),
       json_headers(), 400, "`blob` is not canonical Base64"},
      {"URL-safe Base64", "POST", "/v1/login",
       json{{"auth_key", std::string(42, '_') + "A="}, {"email", "a@x"}}.dump(), anonymous_json(),
       400, "`auth_key` is not canonical Base64"},
      {"Base64 with unused bits set", "POST", "/v1/login",
       json{{"auth_key", std::string(42, 'A') + "B="}, {"email", "a@x"}}.dump(), anonymous_json(),
       400, "`auth_key` is not canonical Base64"},
      {"auth key of 31 bytes", "POST", "/v1/login",
       json{{"auth_key", b64(Bytes(31))}, {"email", "a@x"}}.dump(), anonymous_json(), 400,
       "`auth_key` must hold 32 bytes, not 31"},
      {"public key of 33 bytes", "POST", "/v1/register",
       with(register_body(), "public_key", b64(Bytes(33))), anonymous_json(), 400,
       "`public_key` must hold 32 bytes, not 33"},
      {"sealed private key of 72 bytes", "POST", "/v1/register",
       with(register_body(), "encrypted_private_key", b64(sealed(31))), anonymous_json(), 400,
       "`encrypted_private_key` must hold 73 bytes, not 72"},
      {"wrapped key of 104 bytes", "POST", "/v1/vaults",
       with(create, "wrapped_key", b64(short_key)), json_headers(), 400,
       "`wrapped_key` must hold 105 bytes, not 104"},
      {"blob with version byte 2", "PUT", item, with(save, "blob", b64(Bytes(60, 2))),
       json_headers(), 400, "`blob` does not start with version byte 1"},
      {"blob shorter than nonce and tag", "PUT", item, with(save, "blob", b64(Bytes(40, 1))),
       json_headers(), 400, "`blob` is too short for a sealed blob"},
      // Headers.
      {"no token", "GET", "/v1/vaults", "", {{"Accept", "*/*"}}, 401, "missing bearer token"},
      {"unknown token",
       "GET",
       "/v1/vaults",
       "",
       {{"Accept", "*/*"}, {"Authorization", "Bearer nope"}},
       401,
       "unknown or expired token"},
      {"not a bearer token",
       "GET",
       "/v1/vaults",
       "",
       {{"Accept", "*/*"}, {"Authorization", "Basic eDp5"}},
       401,
       "malformed Authorization header"},
      {"token on sign-in", "POST", "/v1/prelogin", R"({"email":"a@x"})", json_headers(), 400,
       "unexpected Authorization header"},
      {"empty Accept",
       "GET",
       "/v1/vaults",
       "",
       {{"Accept", ""}, {"Authorization", "Bearer " + owner.token}},
       400,
       "Accept: */*"},
      {"other Accept",
       "GET",
       "/v1/vaults",
       "",
       {{"Accept", "application/json"}, {"Authorization", "Bearer " + owner.token}},
       400,
       "Accept: */*"},
      {"body without Content-Type", "PUT", item, save.dump(), plain_headers(), 400,
       "needs Content-Type: application/json"},
      {"Content-Type with charset",
       "PUT",
       item,
       save.dump(),
       {{"Accept", "*/*"},
        {"Authorization", "Bearer " + owner.token},
        {"Content-Type", "application/json; charset=utf-8"}},
       400,
       "needs Content-Type: application/json"},
      {"Content-Type without body", "GET", "/v1/vaults", "", json_headers(), 400,
       "unexpected Content-Type"},
      {"body on a POST without one", "POST", "/v1/invites", "{}", json_headers(), 400,
       "unexpected body"},
      {"missing body", "PUT", item, "", json_headers(), 400, "missing JSON body"},
      // Paths and queries.
      {"query where none belongs", "GET", "/v1/vaults?all=1", "", plain_headers(), 400,
       "unexpected query `all=1`"},
      {"missing cursor", "GET", items_path(vault), "", plain_headers(), 400,
       "missing query parameter `since`"},
      {"cursor with a leading zero", "GET", items_path(vault) + "?since=01", "", plain_headers(),
       400, "`since` is not a decimal 64-bit integer"},
      {"cursor and more", "GET", items_path(vault) + "?since=1&x=2", "", plain_headers(), 400,
       "`since` alone"},
      {"base revision missing", "DELETE", item, "", plain_headers(), 400,
       "missing query parameter `base_revision`"},
      {"e-mail not form-urlencoded", "GET", "/v1/users?email=owner@example.com", "",
       plain_headers(), 400, "form-urlencoded"},
      {"e-mail with a needless escape", "GET", "/v1/users?email=owner%40example%2ecom", "",
       plain_headers(), 400, "form-urlencoded"},
      {"unknown route", "GET", "/v1/vault", "", plain_headers(), 404,
       "no such route: GET /v1/vault"},
      {"trailing slash", "GET", "/v1/vaults/", "", plain_headers(), 404, "no such route"},
      {"wrong method", "PATCH", "/v1/vaults", "", plain_headers(), 405, "method PATCH not allowed"},
  };
  // Requests go through send, so each case's headers are exactly the ones it lists; the error text
  // only has to contain the case's part.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Reply reply = api().send(c.method, c.target, c.body, c.headers);
    EXPECT_EQ(reply.status, c.status) << reply.body;
    EXPECT_NE(reply.error().find(c.error), std::string::npos) << reply.body;
  }
  // Nothing that was refused reached the state.
  EXPECT_TRUE(server.vault(vault)->items.empty());
  EXPECT_EQ(server.vault_ids().size(), 1u);
  EXPECT_FALSE(server.account("new@example.com"));
}

// The server answers 400, announces Connection: close and does close, rather than going on after
// the two body bytes.
TEST_F(RequestChecks, AGetWithABodyIsRefusedAndItsConnectionClosed) {
  std::string body = "{}";
  RawReply reply = raw_exchange(server.port(),
                                "GET /v1/vaults HTTP/1.1\r\nHost: x\r\nAccept: */*\r\n"
                                "Authorization: Bearer " +
                                    owner.token + "\r\nContent-Length: 2\r\n\r\n" + body);
  EXPECT_EQ(reply.bytes.rfind("HTTP/1.1 400 Bad Request\r\n", 0), 0u) << reply.bytes;
  EXPECT_NE(reply.bytes.find("Connection: close"), std::string::npos);
  EXPECT_TRUE(reply.closed);
}

// Byte for byte: the status line, the header order, and Content-Length 32, the length of the JSON
// error body.
TEST_F(RequestChecks, AnswersAreExactBytes) {
  RawReply reply = raw_exchange(server.port(),
                                "GET /v1/vaults HTTP/1.1\r\nHost: x\r\nAccept: */*\r\n"
                                "Connection: close\r\n\r\n");
  EXPECT_EQ(reply.bytes,
            "HTTP/1.1 401 Unauthorized\r\nContent-Type: application/json\r\n"
            "Content-Length: 32\r\nConnection: close\r\n\r\n{\"error\":\"missing bearer token\"}");
}

}  // namespace
}  // namespace larkspire::testing
