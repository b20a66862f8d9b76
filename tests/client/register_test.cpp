// Registration derives with the default 64 MiB parameters: these tests register only where
// registration itself is what they test.

#include <gtest/gtest.h>

#include "client/account_fixture.hpp"
#include "larkspire/client/client.hpp"
#include "larkspire/core/base64.hpp"

namespace larkspire::testing {
namespace {

using client::ClientErrorKind;
using client::SessionStatus;

using RegisterTest = AccountFixture;

// The body a registration of this account must have sent, members sorted at both levels.
std::string expected_body(const Account& account, const std::string& email, const std::string& name,
                          const std::string& invite_json) {
  return R"({"auth_key":")" + core::b64_encode(account.auth_key) + R"(","email":")" + email +
         R"(","encrypted_private_key":")" + core::b64_encode(account.encrypted_private_key) +
         R"(","invite":)" + invite_json + R"(,"kdf":{"m_cost_kib":)" +
         std::to_string(account.kdf.m_cost_kib) + R"(,"p_cost":)" +
         std::to_string(account.kdf.p_cost) + R"(,"salt":")" + core::b64_encode(account.kdf.salt) +
         R"(","t_cost":)" + std::to_string(account.kdf.t_cost) + R"(},"name":")" + name +
         R"(","public_key":")" + core::b64_encode(account.public_key) + R"("})";
}

TEST_F(RegisterTest, RegisteredAccountSignsInAndReportsItsStatus) {
  auto client = new_client();
  const std::string email = " New@Example.com ";
  const std::string name = " Ann Smith ";
  const std::string padded_url = std::string(" ").append(server.url()).append("/");
  auto registered = client->register_account(padded_url, email, name, "a long master password",
                                             std::string(" \t "));
  ASSERT_TRUE(registered) << registered.error().debug();
  EXPECT_FALSE(client->session());
  EXPECT_FALSE(*client->store().load_profile());

  auto account = server.account("new@example.com");
  ASSERT_TRUE(account);
  EXPECT_EQ(account->name, name);
  EXPECT_EQ(account->kdf.m_cost_kib, 65536u);
  EXPECT_EQ(account->kdf.t_cost, 3u);
  EXPECT_EQ(account->kdf.p_cost, 4u);
  EXPECT_EQ(account->kdf.salt.size(), 16u);
  EXPECT_EQ(bodies("POST", "/v1/register"),
            std::vector<std::string>{expected_body(*account, email, name, "null")});

  auto status = client->login(server.url(), email, "a long master password");
  ASSERT_TRUE(status) << status.error().debug();
  // The server makes its first account an administrator.
  EXPECT_EQ(*status, (SessionStatus{true, true, true, server.url(), "new@example.com", name}));
  auto again = client->session_status();
  ASSERT_TRUE(again);
  EXPECT_EQ(*again, *status);
}

TEST_F(RegisterTest, RefusalsMapToTheirOwnTexts) {
  add_account("ann@example.com", "correct horse", false);  // invites are needed from now on
  const std::string code = server.add_invite();
  struct Case {
    std::string email;
    std::optional<std::string> invite;
    std::optional<Fault> fault;
    std::string invite_sent;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"bob@example.com", std::nullopt, std::nullopt, "null", "registration needs a valid invite"},
      {"ann@example.com", "  " + code + "\n", std::nullopt, "\"" + code + "\"",
       "server error (409): email already registered"},
      {"bob@example.com", code, answer_with("POST", "/v1/register", 401, ""), "\"" + code + "\"",
       "wrong email or password"},
      {"bob@example.com", code, answer_with("POST", "/v1/register", 404, ""), "\"" + code + "\"",
       "not found"},
      {"bob@example.com", code, answer_with("POST", "/v1/register", 500, R"({"error":"full"})"),
       "\"" + code + "\"", "server error (500): full"},
  };
  auto client = new_client();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    server.clear_requests();
    if (c.fault) server.add_fault(*c.fault);
    auto result = client->register_account(server.url(), c.email, "Bob", "pw", c.invite);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message(), c.message);
    auto sent = bodies("POST", "/v1/register");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_NE(sent[0].find(R"("invite":)" + c.invite_sent + ","), std::string::npos) << sent[0];
  }
  EXPECT_FALSE(server.account("bob@example.com"));
  EXPECT_FALSE(*client->store().load_profile());
}

// The registration body carries the auth key: it follows a redirect on the server's own origin
// only, and nothing reaches another port.
TEST_F(RegisterTest, RegistrationFollowsNoRedirectToAnotherOrigin) {
  const int second = second_port(server);
  auto client = new_client();
  for (int status : {307, 308}) {
    SCOPED_TRACE(status);
    server.add_fault(redirect_once("POST", "/v1/register", status, true));
    auto refused = client->register_account(server.url(), "bob@example.com", "Bob", "pw", {});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message(),
              "cannot reach the server: error following redirect: another origin refused");
  }
  EXPECT_TRUE(seen_on_port(server, second).empty());
  EXPECT_FALSE(server.account("bob@example.com"));

  server.add_fault(redirect_once("POST", "/v1/register", 307, false));
  auto registered = client->register_account(server.url(), "bob@example.com", "Bob", "pw", {});
  ASSERT_TRUE(registered) << registered.error().debug();
  EXPECT_TRUE(server.account("bob@example.com"));
}

}  // namespace
}  // namespace larkspire::testing
