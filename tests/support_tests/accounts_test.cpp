// Registration, sign-in, tokens, invites and user lookup.

#include <gtest/gtest.h>

#include "larkspire/core/base64.hpp"
#include "server_test_support.hpp"
#include "support/wire_formats.hpp"

namespace larkspire::testing {
namespace {

using nlohmann::json;

class Accounts : public ServerTest {};

TEST_F(Accounts, AnAddressTypedAnyWayFindsItsAccount) {
  const Bytes auth_key(32, 9);
  // "  Ünïcode@Example.COM " with a no-break space at the end.
  const std::string typed =
      "  \xC3\x9Cn\xC3\xAF"
      "code@Example.COM\xC2\xA0";
  const std::string normal =
      "\xC3\xBCn\xC3\xAF"
      "code@example.com";
  Reply registered = api().post("/v1/register", registration_body(typed, nullptr, auth_key));
  ASSERT_EQ(registered.status, 201) << registered.body;
  ASSERT_TRUE(server.account(normal));
  EXPECT_EQ(server.account(normal)->email, normal);

  Reply kdf = api().post("/v1/prelogin", {{"email",
                                           "\t\xC3\x9CN\xC3\x8F"
                                           "CODE@EXAMPLE.com"}});
  EXPECT_EQ(kdf.body,
            R"({"m_cost_kib":8,"p_cost":1,"salt":")" + b64(Bytes(16, 2)) + R"(","t_cost":1})");

  Reply login = api().post("/v1/login", {{"auth_key", b64(auth_key)}, {"email", normal}});
  ASSERT_EQ(login.status, 200) << login.body;
  json answer = login.json();
  std::vector<std::string> members;
  for (const auto& [name, value] : answer.items()) members.push_back(name);
  EXPECT_EQ(members, (std::vector<std::string>{"encrypted_private_key", "is_admin", "name", "token",
                                               "user_id"}));
  EXPECT_TRUE(answer["is_admin"]);  // the first account of the server
  EXPECT_EQ(answer["user_id"], server.account(normal)->user_id);
  std::string token = answer["token"];

  Reply lookup = api().get("/v1/users?email=" + form_urlencode(" " + normal + "  "), token);
  ASSERT_EQ(lookup.status, 200) << lookup.body;
  EXPECT_EQ(lookup.json(), (json{{"email", normal},
                                 {"name", "Name of " + typed},
                                 {"public_key", b64(Bytes(32, 3))},
                                 {"user_id", answer["user_id"]}}));

  Reply again = api().post("/v1/register", registration_body(" " + normal, server.add_invite()));
  EXPECT_EQ(again.status, 409);
  EXPECT_EQ(again.error(), "email already registered");
}

TEST_F(Accounts, WrongKeysAndUnknownAddressesFailAlike) {
  TestAccount alice = add_account("alice@example.com");
  Reply wrong = api().post("/v1/login", {{"auth_key", b64(Bytes(32, 0))}, {"email", alice.email}});
  Reply unknown =
      api().post("/v1/login", {{"auth_key", b64(Bytes(32, 0))}, {"email", "bob@example.com"}});
  for (const Reply& reply : {wrong, unknown}) {
    EXPECT_EQ(reply.status, 401);
    EXPECT_EQ(reply.error(), "wrong email or password");
  }
  // Prelogin for an unknown address answers stable parameters that look like an account's.
  json first = api().post("/v1/prelogin", {{"email", "bob@example.com"}}).json();
  json second = api().post("/v1/prelogin", {{"email", "Bob@Example.com"}}).json();
  json other = api().post("/v1/prelogin", {{"email", "carol@example.com"}}).json();
  EXPECT_EQ(first, second);
  EXPECT_NE(first["salt"], other["salt"]);
  EXPECT_EQ(first["m_cost_kib"], 8);
  EXPECT_EQ(core::b64_decode(first["salt"].get<std::string>())->size(), 16u);
}

TEST_F(Accounts, LogoutEndsOnlyItsOwnToken) {
  TestAccount alice = add_account("alice@example.com");
  std::string other = server.sign_in(alice.user_id);
  EXPECT_EQ(api().post_empty("/v1/logout", alice.token).status, 204);
  Reply after = api().get("/v1/vaults", alice.token);
  EXPECT_EQ(after.status, 401);
  EXPECT_EQ(after.error(), "unknown or expired token");
  EXPECT_EQ(api().get("/v1/vaults", other).status, 200);
  server.revoke_tokens(alice.user_id);
  EXPECT_EQ(api().get("/v1/vaults", other).status, 401);
}

TEST_F(Accounts, RegistrationTakesEachInviteOnce) {
  TestAccount admin = add_account("admin@example.com", true);
  TestAccount member = add_account("member@example.com");
  std::string used = server.add_invite();
  ASSERT_EQ(api().post("/v1/register", registration_body("first@example.com", used)).status, 201);
  std::string expired =
      server.add_invite(std::chrono::system_clock::now() - std::chrono::seconds(1));

  Reply made = api().post_empty("/v1/invites", admin.token);
  ASSERT_EQ(made.status, 200);
  std::string fresh = made.json()["invite"];
  Reply refused = api().post_empty("/v1/invites", member.token);
  EXPECT_EQ(refused.status, 403);
  EXPECT_EQ(refused.error(), "only administrators may invite");

  struct Case {
    const char* what;
    std::string email;
    json invite;
    int status;
  };
  const Case cases[] = {
      {"no invite", "a@example.com", nullptr, 403},
      {"unknown invite", "a@example.com", "nope", 403},
      {"used invite", "a@example.com", used, 403},
      {"expired invite", "a@example.com", expired, 403},
      {"address taken: the invite stays", "MEMBER@example.com", fresh, 409},
      {"fresh invite", "a@example.com", fresh, 201},
      {"fresh invite again", "b@example.com", fresh, 403},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Reply reply = api().post("/v1/register", registration_body(c.email, c.invite));
    EXPECT_EQ(reply.status, c.status) << reply.body;
    if (c.status == 403) {
      EXPECT_EQ(reply.error(), "registration needs a valid invite");
    }
  }
  EXPECT_FALSE(server.account("a@example.com")->is_admin);
  std::vector<Invite> invites = server.invites();
  ASSERT_EQ(invites.size(), 3u);
  for (const Invite& invite : invites) {
    if (invite.code == fresh) {
      EXPECT_EQ(invite.created_by, admin.user_id);
    }
  }
}

TEST_F(Accounts, OpenRegistrationNeedsNoInvite) {
  add_account("someone@example.com");
  ServerSettings open = server.settings();
  open.registration_needs_invite = false;
  server.set_settings(open);
  EXPECT_EQ(api().post("/v1/register", registration_body("a@example.com")).status, 201);
  EXPECT_FALSE(server.account("a@example.com")->is_admin);
}

TEST(AccountsOnAnEmptyServer, TheFirstAccountNeedsAnInviteUnlessSetOtherwise) {
  for (bool first_free : {true, false}) {
    SCOPED_TRACE(first_free);
    ServerSettings settings;
    settings.first_account_without_invite = first_free;
    FakeServer server(settings);
    ASSERT_TRUE(server.start());
    Reply reply = ApiClient(server.port()).post("/v1/register", registration_body("a@example.com"));
    EXPECT_EQ(reply.status, first_free ? 201 : 403);
  }
}

}  // namespace
}  // namespace larkspire::testing
