// status, register, login, lock and sync against the fake account server.

#include <gtest/gtest.h>

#include "desktop/support/commands_fixture.hpp"

namespace larkspire::testing {
namespace {

using nlohmann::json;

// Expected status object for comparing parsed JSON. Key order does not matter here, unlike the raw
// body check in the first test.
json status_json(bool unlocked, bool online, bool is_admin, json server, json email, json name) {
  return {{"unlocked", unlocked}, {"online", online}, {"is_admin", is_admin},
          {"server", server},     {"email", email},   {"name", name}};
}

class AccountCommands : public CommandsFixture {};

TEST_F(AccountCommands, StatusWithoutProfileOrSession) {
  CommandHarness commands(new_client());
  // Compared as raw text, so member order and spacing are part of the expectation.
  const desktop::CommandReply reply = commands.call("status");
  // Members in declaration order, compact.
  EXPECT_EQ(
      body_of(reply),
      R"({"unlocked":false,"online":false,"is_admin":false,"server":null,"email":null,"name":null})");
}

TEST_F(AccountCommands, LoginNormalisesThenLockKeepsTheProfile) {
  auto ann = add_account("ann@example.com", "correct horse", false);
  CommandHarness commands(std::move(ann.client));
  // The server URL has spaces, trailing slashes and a newline around it; the email has a leading
  // no-break space and mixed case. The expected profile shows each normalised.
  const json status = ok_value(commands.call("login", {{"server", " " + server.url() + "// \n"},
                                                       {"email", "\u00a0Ann@EXAMPLE.com "},
                                                       {"password", ann.password}}));
  const json expected_profile[] = {server.url(), "ann@example.com", "Name of ann@example.com"};
  EXPECT_EQ(status, status_json(true, true, false, expected_profile[0], expected_profile[1],
                                expected_profile[2]));
  EXPECT_EQ(ok_value(commands.call("status")), status);
  // Sync answers null on success.
  EXPECT_TRUE(ok_value(commands.call("sync")).is_null());

  // Two locks in a row both succeed; only the first has a session to log out.
  for (int i = 0; i < 2; ++i) EXPECT_TRUE(ok_value(commands.call("lock")).is_null());
  EXPECT_EQ(ok_value(commands.call("status")),
            status_json(false, false, false, expected_profile[0], expected_profile[1],
                        expected_profile[2]));
  // Once locked, sync refuses with the locked text.
  EXPECT_EQ(error_text(commands.call("sync")), "the vault is locked");
  // The server heard the logout once: the second lock had no session.
  EXPECT_EQ(bodies("POST", "/v1/logout").size(), 1u);
}

TEST_F(AccountCommands, LoginRefusals) {
  auto ann = add_account("ann@example.com", "correct horse", false);
  CommandHarness commands(std::move(ann.client));
  json wrong = login_args(ann);
  wrong["password"] = "wrong";
  EXPECT_EQ(error_text(commands.call("login", wrong)), "wrong email or password");
  // A refused login leaves the client locked.
  EXPECT_FALSE(ok_value(commands.call("status"))["unlocked"].get<bool>());
}

TEST_F(AccountCommands, LoginWhoseSynchronisationFailsStaysSignedIn) {
  auto ann = add_account("ann@example.com", "correct horse", false);
  CommandHarness commands(std::move(ann.client));
  // Only the vault fetch fails, and login still answers with the server's error text.
  server.add_fault(answer_with("GET", "/v1/vaults", 500, R"({"error":"disk full"})"));
  EXPECT_EQ(error_text(commands.call("login", login_args(ann))), "server error (500): disk full");
  const json status = ok_value(commands.call("status"));
  EXPECT_TRUE(status["unlocked"].get<bool>());
  EXPECT_TRUE(status["online"].get<bool>());
}

TEST_F(AccountCommands, LoginOfflineFromTheStoredProfile) {
  auto ann = add_account("ann@example.com", "correct horse", false);
  add_vault({{&ann, "owner"}}, "Team");
  CommandHarness commands(std::move(ann.client));
  ASSERT_TRUE(ok_value(commands.call("login", login_args(ann))).is_object());
  ASSERT_TRUE(ok_value(commands.call("lock")).is_null());
  const std::string url = server.url();
  // With the server stopped, login can only check against the profile stored by the first login.
  server.stop();

  struct Case {
    std::string email;
    std::string password;
    std::string error;  // empty: unlocks offline
  };
  const std::vector<Case> cases = {
      {"bob@example.com", ann.password, "cannot reach the server: "},
      {"ann@example.com", "wrong", "wrong email or password"},
      {" ANN@example.com", ann.password, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.email + " / " + c.password);
    auto reply =
        commands.call("login", {{"server", url}, {"email", c.email}, {"password", c.password}});
    if (c.error.empty()) {
      EXPECT_EQ(ok_value(reply),
                status_json(true, false, false, url, "ann@example.com", "Name of ann@example.com"));
    } else {
      // Only the prefix is checked, since the rest of a connection error depends on the system.
      EXPECT_TRUE(error_text(reply).starts_with(c.error)) << body_of(reply);
    }
  }
  // Offline: the stored copy reads, nothing is sent.
  EXPECT_EQ(ok_value(commands.call("list_vaults")).size(), 1u);
  EXPECT_EQ(error_text(commands.call("sync")), "not available while offline");
  EXPECT_TRUE(ok_value(commands.call("lock")).is_null());
}

TEST_F(AccountCommands, RegisterSendsWhatWasTypedAndDoesNotSignIn) {
  CommandHarness commands(new_client());
  // The email is sent as typed, and an invite of only spaces is sent as null. Registering does not
  // sign in.
  EXPECT_TRUE(ok_value(commands.call("register", {{"server", server.url() + "/"},
                                                  {"email", "Cy@Example.com"},
                                                  {"name", "Cy"},
                                                  {"password", "pw"},
                                                  {"invite", "   "}}))
                  .is_null());
  // bodies returns the request bodies the fake server received for that method and path.
  const auto sent = bodies("POST", "/v1/register");
  ASSERT_EQ(sent.size(), 1u);
  const json body = json::parse(sent[0]);
  EXPECT_EQ(body["email"], "Cy@Example.com");
  EXPECT_TRUE(body["invite"].is_null());
  EXPECT_FALSE(ok_value(commands.call("status"))["unlocked"].get<bool>());

  // The first account registered freely; the next needs an invite.
  EXPECT_EQ(error_text(commands.call("register", {{"server", server.url()},
                                                  {"email", "dee@example.com"},
                                                  {"name", "Dee"},
                                                  {"password", "pw"}})),
            "registration needs a valid invite");
}

}  // namespace
}  // namespace larkspire::testing
