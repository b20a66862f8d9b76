#include "larkspire/desktop/integrations/rdp_launch.hpp"

#include <gtest/gtest.h>

#include "desktop/thread_test_support.hpp"
#include "larkspire/desktop/platform/fake/fake_clock.hpp"
#include "larkspire/desktop/platform/fake/fake_credential_store.hpp"
#include "larkspire/desktop/platform/fake/fake_remote_desktop.hpp"

namespace larkspire::desktop::integrations {
namespace {

using namespace std::chrono_literals;
using platform::OsError;
using platform::RdpConnection;
using Entry = platform::fake::FakeCredentialStore::Entry;
using Session = platform::fake::FakeRemoteDesktop::Session;

core::RdpData rdp(std::string host, std::uint16_t port = kRdpDefaultPort) {
  core::RdpData data;
  data.host = std::move(host);
  data.port = port;
  data.username = "alice";
  data.password = "p\xC3\xA4ss";  // päss
  return data;
}

Entry users_own(std::string host) {
  Entry own;
  own.host = std::move(host);
  own.user_name = "CORP\\me";
  own.password = "mine";
  own.comment = "saved by me";
  return own;
}

TEST(RdpHost, Validation) {
  const struct {
    std::string host;
    bool valid;
  } cases[] = {
      {"", false},
      {std::string(254, 'a'), false},
      {std::string(253, 'a'), true},
      {"-host", false},
      {"host-", true},
      {"my host", false},
      {" host", false},
      {"h\xC3\xA9te", false},
      {"[fe80::1]", true},
      {"a_b.c:3390", true},
      {"]x[", true},
      {"host/x", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.host);
    auto refused = validate_rdp_host(c.host);
    if (c.valid) {
      EXPECT_EQ(refused, std::nullopt);
    } else {
      EXPECT_EQ(refused, "\"" + c.host + "\" is not a valid host name or address.");
    }
  }
}

TEST(RdpHost, Address) {
  const struct {
    std::string_view host;
    std::uint16_t port;
    std::string_view address;
  } cases[] = {
      {"srv", 3389, "srv"},
      {"srv", 0, "srv:0"},
      {"srv", 3390, "srv:3390"},
      {"::1", 3389, "[::1]"},
      {"fe80::1", 3390, "[fe80::1]:3390"},
      {"[::1]", 3390, "[::1]:3390"},
      {"srv:3390", 3389, "[srv:3390]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.host));
    EXPECT_EQ(rdp_address(c.host, c.port), c.address);
  }
}

TEST(RdpHost, UserNames) {
  core::RdpData data = rdp("srv");
  EXPECT_EQ(rdp_user_name(data), "alice");
  data.domain = "";
  EXPECT_EQ(rdp_user_name(data), "alice");
  data.domain = "  ";
  EXPECT_EQ(rdp_user_name(data), "  \\alice");
  data.domain = "CORP";
  EXPECT_EQ(rdp_user_name(data), "CORP\\alice");
}

class RdpLaunchTest : public ::testing::Test {
 protected:
  ~RdpLaunchTest() override { testing::join_while_time_passes(threads, clock, 10s); }

  std::optional<std::string> launch(core::RdpData data) {
    return launch_rdp(services, std::move(data));
  }
  // Lets the watchers see what the clients do, and waits for them to end.
  void let_watchers_finish() { testing::join_while_time_passes(threads, clock, kRdpPollInterval); }
  // Records the launch's credential as the client would find it.
  void record_credential_at_start(std::string host) {
    remote.set_on_start([this, host](const Session&) { at_start = credentials.get(host); });
  }

  platform::fake::FakeCredentialStore credentials;
  platform::fake::FakeRemoteDesktop remote;
  platform::fake::FakeClock clock;
  testing::JoinedThreads threads;
  ShutdownSteps hooks;
  CredentialLoans loans{credentials};
  RdpServices services{remote, clock, threads, hooks, loans};

  std::optional<Entry> at_start;
};

TEST_F(RdpLaunchTest, DirectLaunchLendsTheCredentialUntilTheClientEnds) {
  record_credential_at_start("srv.example");
  core::RdpData data = rdp("srv.example", 3390);
  data.domain = "CORP";
  ASSERT_EQ(launch(std::move(data)), std::nullopt);

  ASSERT_EQ(remote.started().size(), 1u);
  const Session session = remote.started()[0];
  EXPECT_EQ(session.connection, (RdpConnection{"srv.example:3390", std::nullopt, "CORP\\alice"}));
  EXPECT_EQ(session.password, "p\xC3\xA4ss");
  ASSERT_TRUE(at_start);
  EXPECT_EQ(*at_start, (Entry{"srv.example", "CORP\\alice", "p\xC3\xA4ss", true, std::nullopt}));
  EXPECT_EQ(hooks.pending(), 1u);

  clock.wait_for_sleepers(1);
  clock.advance(5s);
  EXPECT_TRUE(credentials.get("srv.example"));  // still running: still lent
  const platform::TimePoint ended_at = clock.now();
  remote.end(0);
  let_watchers_finish();
  EXPECT_LT(clock.now() - ended_at, 5s);
  EXPECT_EQ(credentials.get("srv.example"), std::nullopt);
  EXPECT_TRUE(remote.started()[0].files_removed);
  EXPECT_TRUE(remote.started()[0].handles_closed);
  EXPECT_EQ(hooks.pending(), 0u);
  EXPECT_EQ(loans.active(), 0u);
}

TEST_F(RdpLaunchTest, ClientThatEndsAtOnceIsSeenByTheFirstQuestion) {
  record_credential_at_start("srv");
  remote.end_at_once(true);
  core::RdpData data = rdp("srv");
  data.password.clear();
  ASSERT_EQ(launch(std::move(data)), std::nullopt);
  threads.join_all();  // no sleep needed
  ASSERT_TRUE(at_start);
  EXPECT_TRUE(at_start->password.empty());
  EXPECT_EQ(remote.started()[0].connection.address, "srv");
  EXPECT_EQ(credentials.get("srv"), std::nullopt);
}

TEST_F(RdpLaunchTest, GatewayIsTrimmedAndTheUserNameKeptWhole) {
  record_credential_at_start("fe80::1");
  core::RdpData data = rdp("fe80::1", 3390);
  data.username = "bo\tb";
  data.gateway = " \xC2\xA0gw.example\t";
  ASSERT_EQ(launch(std::move(data)), std::nullopt);

  ASSERT_EQ(remote.started().size(), 1u);
  EXPECT_EQ(remote.started()[0].connection,
            (RdpConnection{"[fe80::1]:3390", "gw.example", "bo\tb"}));
  ASSERT_TRUE(at_start);
  EXPECT_EQ(at_start->user_name, "bo\tb");

  // The client keeps running: after 60 s the credential and its files go all the same.
  const platform::TimePoint started_at = clock.now();
  let_watchers_finish();
  EXPECT_GE(clock.now() - started_at, kRdpWatchLimit);
  const Session session = remote.started()[0];
  EXPECT_FALSE(session.ended);
  EXPECT_TRUE(session.handles_closed);
  EXPECT_TRUE(session.files_removed);
  EXPECT_EQ(credentials.get("fe80::1"), std::nullopt);
}

TEST_F(RdpLaunchTest, BlankGatewayCountsAsNone) {
  for (std::string gateway : {"", " \t "}) {
    core::RdpData data = rdp("srv");
    data.gateway = gateway;
    ASSERT_EQ(launch(std::move(data)), std::nullopt);
  }
  EXPECT_EQ(remote.started()[1].connection.gateway, std::nullopt);
}

TEST_F(RdpLaunchTest, TheUsersOwnCredentialComesBackWhole) {
  const Entry own = users_own("srv");
  credentials.seed(own);
  remote.end_at_once(true);
  ASSERT_EQ(launch(rdp("srv")), std::nullopt);
  threads.join_all();
  EXPECT_EQ(credentials.get("srv"), own);
}

TEST_F(RdpLaunchTest, FailuresLeaveNothingBehind) {
  enum class Fault { kPrepare, kLend, kStart };
  const OsError denied{5, "Access is denied."};
  const struct {
    Fault fault;
    bool earlier;
    std::string sentence;
  } cases[] = {
      {Fault::kPrepare, true,
       "Could not write the connection file: Access is denied. (os error 5)"},
      {Fault::kLend, true, "Could not store the credential: Access is denied. (os error 5)"},
      {Fault::kLend, false, "Could not store the credential: Access is denied. (os error 5)"},
      {Fault::kStart, true, "Could not start Remote Desktop: Access is denied. (os error 5)"},
      {Fault::kStart, false, "Could not start Remote Desktop: Access is denied. (os error 5)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.fault) * 2 + c.earlier);
    platform::fake::FakeCredentialStore store;
    platform::fake::FakeRemoteDesktop desktop;
    CredentialLoans shared{store};
    RdpServices s{desktop, clock, threads, hooks, shared};
    const Entry own = users_own("srv");
    if (c.earlier) store.seed(own);
    switch (c.fault) {
      case Fault::kPrepare:
        desktop.fail_prepares(c.sentence);
        break;
      case Fault::kLend:
        store.fail_lends(denied);
        break;
      case Fault::kStart:
        desktop.fail_starts(denied);
        break;
    }
    core::RdpData data = rdp("srv");
    data.gateway = "gw";
    EXPECT_EQ(launch_rdp(s, std::move(data)), c.sentence);
    EXPECT_EQ(store.get("srv"), c.earlier ? std::optional(own) : std::nullopt);
    // Nothing is lent before the client is ready; what it was given goes with a failure after.
    EXPECT_EQ(store.calls().empty(), c.fault == Fault::kPrepare);
    for (const Session& session : desktop.sessions()) EXPECT_TRUE(session.files_removed);
    EXPECT_TRUE(desktop.started().empty());
    EXPECT_EQ(shared.active(), 0u);
  }
  EXPECT_EQ(threads.started(), 0u);
  EXPECT_EQ(hooks.pending(), 0u);
}

TEST_F(RdpLaunchTest, RefusedHostOrGatewayStartsNothing) {
  core::RdpData bad_host = rdp(" srv");
  EXPECT_EQ(launch(std::move(bad_host)), "\" srv\" is not a valid host name or address.");
  core::RdpData bad_gateway = rdp("srv");
  bad_gateway.gateway = "  gate way\n";
  EXPECT_EQ(launch(std::move(bad_gateway)), "\"gate way\" is not a valid host name or address.");
  EXPECT_TRUE(credentials.calls().empty());
  EXPECT_TRUE(remote.sessions().empty());
}

TEST_F(RdpLaunchTest, OverlappingLaunchesForOneHostRestoreTheEntryOfTheFirst) {
  const Entry own = users_own("srv");
  credentials.seed(own);
  ASSERT_EQ(launch(rdp("srv")), std::nullopt);
  core::RdpData second = rdp("SRV");
  second.username = "bob";
  ASSERT_EQ(launch(std::move(second)), std::nullopt);
  EXPECT_EQ(credentials.get("srv")->user_name, "bob");

  clock.wait_for_sleepers(2);
  remote.end(0);
  clock.advance(kRdpPollInterval);
  ASSERT_TRUE(remote.wait_closed(0, 10s));
  EXPECT_EQ(credentials.get("srv")->user_name, "bob");  // the second still runs

  remote.end(1);
  let_watchers_finish();
  EXPECT_EQ(credentials.get("srv"), own);
  EXPECT_EQ(credentials.calls(),
            (std::vector<std::string>{"lend srv", "lend again srv", "restore srv"}));
}

TEST_F(RdpLaunchTest, WatcherThatCannotAskCleansUpAtOnce) {
  remote.fail_questions(OsError{6, "The handle is invalid."});
  core::RdpData data = rdp("srv");
  data.gateway = "gw";
  ASSERT_EQ(launch(std::move(data)), std::nullopt);
  threads.join_all();
  EXPECT_EQ(credentials.get("srv"), std::nullopt);
  EXPECT_TRUE(remote.started()[0].files_removed);
}

TEST_F(RdpLaunchTest, WatcherThatCannotStartPutsTheEntryBack) {
  const Entry own = users_own("srv");
  credentials.seed(own);
  threads.refuse = true;
  core::RdpData data = rdp("srv");
  data.gateway = "gw";
  EXPECT_EQ(launch(std::move(data)), "the command failed unexpectedly");
  EXPECT_EQ(credentials.get("srv"), own);
  EXPECT_TRUE(remote.started()[0].handles_closed);
  // The client may still be reading what it was given.
  EXPECT_FALSE(remote.started()[0].files_removed);
  EXPECT_EQ(hooks.pending(), 0u);
}

TEST_F(RdpLaunchTest, QuitPutsTheEntryBackAtOnceAndOnlyOnce) {
  const Entry own = users_own("srv");
  credentials.seed(own);
  core::RdpData data = rdp("srv");
  data.gateway = "gw";
  ASSERT_EQ(launch(std::move(data)), std::nullopt);
  clock.wait_for_sleepers(1);
  hooks.run_all();
  EXPECT_EQ(credentials.get("srv"), own);
  EXPECT_TRUE(remote.started()[0].files_removed);
  EXPECT_TRUE(remote.started()[0].handles_closed);

  const std::size_t calls = credentials.calls().size();
  let_watchers_finish();
  EXPECT_EQ(credentials.calls().size(), calls);
}

}  // namespace
}  // namespace larkspire::desktop::integrations
