/*
 * Tests session_status and logout for an account that the fixture has signed in. logout must drop
 * the session locally whatever the server does. When online it sends the token once as a Bearer
 * POST with an empty body, and when locked or offline it sends nothing. The session must also be
 * gone before the request reaches the server. The stored profile is expected to survive logout, so
 * the status still reports the server, email and name.
 */
#include <gtest/gtest.h>

#include <atomic>

#include "client/account_fixture.hpp"
#include "client/loopback_server.hpp"
#include "larkspire/client/client.hpp"

namespace larkspire::testing {
namespace {

using client::SessionStatus;

class LogoutTest : public AccountFixture {
 protected:
  void SetUp() override {
    AccountFixture::SetUp();
    ann = add_account("ann@example.com");
  }

  SessionStatus status() { return ann.client->session_status().value(); }
  std::vector<LoggedRequest> logouts() const {
    std::vector<LoggedRequest> out;
    for (const LoggedRequest& request : server.requests()) {
      if (request.path == "/v1/logout") out.push_back(request);
    }
    return out;
  }

  TestMember ann;
};

TEST_F(LogoutTest, StatusReportsTheSessionAndTheStoredProfile) {
  auto fresh = new_client();
  // A client with no account stored reports a default-constructed SessionStatus.
  EXPECT_EQ(fresh->session_status().value(), SessionStatus{});

  const std::string name = "Name of " + ann.email;
  // The name follows the "Name of " form that add_account gives. After logout only the first two
  // flags turn false, while server, email and name stay, coming from the stored profile.
  EXPECT_EQ(status(), (SessionStatus{true, true, false, server.url(), ann.email, name}));
  ann.client->logout();
  EXPECT_EQ(status(), (SessionStatus{false, false, false, server.url(), ann.email, name}));
}

TEST_F(LogoutTest, LogoutSendsTheTokenAndLocksWhateverTheServerAnswers) {
  Fault dropped;
  dropped.path = "/v1/logout";
  // Drop::BeforeHeaders together with persistent makes every logout request lose its connection
  // before any answer arrives.
  dropped.drop = Drop::BeforeHeaders;
  dropped.persistent = true;
  struct Case {
    std::string name;
    std::optional<Fault> fault;
  };
  const std::vector<Case> cases = {
      {"accepted", std::nullopt},
      {"server error", answer_with("POST", "/v1/logout", 500, "broken")},
      {"connection dropped", dropped},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // install_session signs in again each round, because the previous logout removed the session.
    install_session(ann);
    const std::string token(ann.client->session()->token.value());
    server.clear_requests();
    // Clearing the faults too keeps the persistent drop from reaching a later round.
    server.clear_faults();
    if (c.fault) server.add_fault(*c.fault);

    ann.client->logout();
    EXPECT_FALSE(ann.client->session());
    EXPECT_TRUE(ann.client->store().load_profile().value());
    auto sent = logouts();
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent[0].method, "POST");
    EXPECT_EQ(sent[0].header("Authorization"), "Bearer " + token);
    EXPECT_EQ(std::string(sent[0].body), "");
  }

  // Unreachable server.
  install_session(ann);
  ann.client->session()->server = "http://127.0.0.1:1";
  ann.client->logout();
  EXPECT_FALSE(ann.client->session());
}

TEST_F(LogoutTest, LockedOrOfflineLogoutSendsNothing) {
  ann.client->logout();
  server.clear_requests();
  ann.client->logout();  // already locked

  // Unlocking from the stored profile alone gives an unlocked, offline session, and its logout
  // sends nothing either.
  auto offline = ann.client->unlock_with_profile(ann.password);
  ASSERT_TRUE(offline) << offline.error().debug();
  EXPECT_TRUE(offline->unlocked);
  EXPECT_FALSE(offline->online);
  ann.client->logout();
  EXPECT_FALSE(ann.client->session());
  EXPECT_TRUE(server.requests().empty());
}

TEST_F(LogoutTest, TheSessionIsGoneBeforeTheLogoutRequestArrives) {
  std::atomic<bool> session_while_waiting{true};
  client::Client* client = ann.client.get();
  LoopbackServer slow([&](const ReceivedRequest&) {
    // The handler records whether the client still held a session while the logout request was
    // being served.
    session_while_waiting = client->session().has_value();
    return http_answer(204, "");
  });
  // Only the session's server address is changed, so logout sends to the slow server that the
  // session names.
  ann.client->session()->server = slow.url();
  ann.client->logout();
  ASSERT_EQ(slow.requests().size(), 1u);
  EXPECT_FALSE(session_while_waiting);
}

}  // namespace
}  // namespace larkspire::testing
