/*
 * Tests for the Remote Desktop launch: checking host names, building the address and user name,
 * and how `launch_rdp` lends a credential to a started client and takes it back. The fixture
 * routes every launch through `LendingRemoteDesktop`, which wraps the fake remote desktop and the
 * fake credential store. `RdpServices` adds a fake clock, a thread starter and shutdown hooks.
 * Each successful launch starts one watcher thread that sleeps on the fake clock between checks on
 * the client, so tests move time forward and then join the threads before checking what the
 * watcher cleaned up.
 */
#include "larkspire/desktop/integrations/rdp_launch.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "desktop/support/rdp_credentials.hpp"
#include "desktop/support/thread_test_support.hpp"
#include "larkspire/desktop/platform/lending_remote_desktop.hpp"
#include "larkspire/desktop/testing/fake/fake_clock.hpp"
#include "larkspire/desktop/testing/fake/fake_credential_store.hpp"
#include "larkspire/desktop/testing/fake/fake_remote_desktop.hpp"

namespace larkspire::desktop::integrations {
namespace {

using namespace std::chrono_literals;
using larkspire::testing::lent;
using larkspire::testing::users_own;
using platform::GenericCredential;
using platform::LendingRemoteDesktop;
using platform::OsError;
using platform::rdp_target;
using platform::RdpConnection;
using Session = platform::fake::FakeRemoteDesktop::Session;

core::RdpData rdp(std::string host, std::uint16_t port = kRdpDefaultPort) {
  core::RdpData data;
  data.host = std::move(host);
  data.port = port;
  data.username = "alice";
  data.password = "p\xC3\xA4ss";  // päss
  return data;
}

// Boundary cases: 253 characters pass and 254 fail; a leading hyphen fails but a trailing one
// passes; spaces, non-ASCII bytes and a slash fail; brackets, colons and underscores pass, even in
// an order like "]x[".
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
      // The refusal quotes the host exactly as given, with no trimming.
      EXPECT_EQ(refused, "\"" + c.host + "\" is not a valid host name or address.");
    }
  }
}

// Port 3389 is left off and any other port, 0 included, is appended; a host with a colon is
// bracketed, so "srv:3390" with port 3389 becomes "[srv:3390]" rather than being read as host and
// port, and an already bracketed host is not bracketed twice.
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

// Only an empty domain gives the bare name; a whitespace-only domain is not trimmed and still adds
// the backslash prefix.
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

// Members are built in declaration order, so `lending` and `services` are constructed after the
// fakes they refer to. The destructor moves the clock in 10 s steps until all watchers have ended.
class RdpLaunchTest : public ::testing::Test {
 protected:
  ~RdpLaunchTest() override { testing::join_while_time_passes(threads, clock, 10s); }

  std::optional<std::string> launch(core::RdpData data) {
    return launch_rdp(services, std::move(data));
  }
  // Lets the watchers see what the clients do, and waits for them to end.
  void let_watchers_finish() { testing::join_while_time_passes(threads, clock, kRdpPollInterval); }
  // Records the launch's credential as the client would find it.
  void record_credential_at_start(std::string_view host) {
    // Reads the credential at the moment the fake client starts, which is what the client would
    // find.
    remote.set_on_start(
        [this, target = rdp_target(host)](const Session&) { at_start = credentials.get(target); });
  }

  platform::fake::FakeCredentialStore credentials;
  platform::fake::FakeRemoteDesktop remote;
  platform::fake::FakeClock clock;
  testing::JoinedThreads threads;
  ShutdownSteps hooks;
  LendingRemoteDesktop lending{remote, credentials};
  RdpServices services{lending, clock, threads, hooks};

  // Stays empty if no client started.
  std::optional<GenericCredential> at_start;
};

TEST_F(RdpLaunchTest, DirectLaunchLendsTheCredentialUntilTheClientEnds) {
  record_credential_at_start("srv.example");
  core::RdpData data = rdp("srv.example", 3390);
  data.domain = "CORP";
  ASSERT_EQ(launch(std::move(data)), std::nullopt);

  ASSERT_EQ(remote.started().size(), 1u);
  const Session session = remote.started()[0];
  EXPECT_EQ(session.connection,
            (RdpConnection{"srv.example:3390", std::nullopt, "CORP\\alice", "srv.example"}));
  EXPECT_EQ(session.password, "p\xC3\xA4ss");
  ASSERT_TRUE(at_start);
  EXPECT_EQ(*at_start, lent(u"TERMSRV/srv.example", u"CORP\\alice", u"p\u00E4ss"));
  EXPECT_EQ(hooks.pending(), 1u);

  clock.wait_for_sleepers(1);
  // Five seconds into a running session the entry must still be there.
  clock.advance(5s);
  EXPECT_TRUE(credentials.get(u"TERMSRV/srv.example"));  // still running: still lent
  const platform::TimePoint ended_at = clock.now();
  remote.end(0);
  let_watchers_finish();
  // The watcher notices the end within one poll interval, well under 5 s of fake time.
  EXPECT_LT(clock.now() - ended_at, 5s);
  EXPECT_TRUE(credentials.all().empty());  // the entry and its note
  EXPECT_TRUE(remote.started()[0].files_removed);
  EXPECT_TRUE(remote.started()[0].handles_closed);
  EXPECT_EQ(hooks.pending(), 0u);
  EXPECT_EQ(lending.active_loans(), 0u);
}

TEST_F(RdpLaunchTest, ClientThatEndsAtOnceIsSeenByTheFirstQuestion) {
  record_credential_at_start("srv");
  // The watcher's first check already sees the client ended, so the threads join without any clock
  // advance. An empty password is still lent, with an empty secret.
  remote.end_at_once(true);
  core::RdpData data = rdp("srv");
  data.password.clear();
  ASSERT_EQ(launch(std::move(data)), std::nullopt);
  threads.join_all();  // no sleep needed
  ASSERT_TRUE(at_start);
  EXPECT_TRUE(at_start->secret.empty());
  EXPECT_EQ(remote.started()[0].connection.address, "srv");
  EXPECT_TRUE(credentials.all().empty());
}

TEST_F(RdpLaunchTest, GatewayIsTrimmedAndTheUserNameKeptWhole) {
  record_credential_at_start("fe80::1");
  core::RdpData data = rdp("fe80::1", 3390);
  data.username = "bo\tb";
  // The gateway loses its leading and trailing blanks, while the tab in the user name survives
  // into both the connection and the credential.
  data.gateway = " \xC2\xA0gw.example\t";
  ASSERT_EQ(launch(std::move(data)), std::nullopt);

  ASSERT_EQ(remote.started().size(), 1u);
  EXPECT_EQ(remote.started()[0].connection,
            (RdpConnection{"[fe80::1]:3390", "gw.example", "bo\tb", "fe80::1"}));
  ASSERT_TRUE(at_start);
  EXPECT_EQ(at_start->user_name, u"bo\tb");

  // The client keeps running: after 60 s the credential and its files go all the same.
  const platform::TimePoint started_at = clock.now();
  let_watchers_finish();
  // A client that is still running after `kRdpWatchLimit` is left running, but its handles, files
  // and credential are still taken away.
  EXPECT_GE(clock.now() - started_at, kRdpWatchLimit);
  const Session session = remote.started()[0];
  EXPECT_FALSE(session.ended);
  EXPECT_TRUE(session.handles_closed);
  EXPECT_TRUE(session.files_removed);
  EXPECT_TRUE(credentials.all().empty());
}

TEST_F(RdpLaunchTest, BlankGatewayCountsAsNone) {
  // Both an empty and a whitespace-only gateway must end up as no gateway. Only the second launch
  // is checked, because the first trivially has none.
  for (std::string gateway : {"", " \t "}) {
    core::RdpData data = rdp("srv");
    data.gateway = gateway;
    ASSERT_EQ(launch(std::move(data)), std::nullopt);
  }
  EXPECT_EQ(remote.started()[1].connection.gateway, std::nullopt);
}

TEST_F(RdpLaunchTest, TheUsersOwnCredentialComesBackWhole) {
  const GenericCredential own = users_own(u"TERMSRV/srv");
  credentials.seed(own);
  remote.end_at_once(true);
  ASSERT_EQ(launch(rdp("srv")), std::nullopt);
  threads.join_all();
  // The user's own entry, saved before the loan, is written back exactly as it was.
  EXPECT_EQ(credentials.all(), std::vector{own});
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
    // Folds the fault and the `earlier` flag into one number so that each case has a distinct
    // trace.
    SCOPED_TRACE(static_cast<int>(c.fault) * 2 + c.earlier);
    platform::fake::FakeCredentialStore store;
    platform::fake::FakeRemoteDesktop desktop;
    LendingRemoteDesktop shared{desktop, store};
    RdpServices s{shared, clock, threads, hooks};
    const GenericCredential own = users_own(u"TERMSRV/srv");
    if (c.earlier) store.seed(own);
    switch (c.fault) {
      case Fault::kPrepare:
        desktop.fail_prepares(c.sentence);
        break;
      case Fault::kLend:
        store.fail_writes(denied);
        break;
      case Fault::kStart:
        desktop.fail_starts(denied);
        break;
    }
    core::RdpData data = rdp("srv");
    data.gateway = "gw";
    EXPECT_EQ(launch_rdp(s, std::move(data)), c.sentence);
    // Whatever stage fails, the store ends as it began: empty, or holding only the user's entry.
    EXPECT_EQ(store.all(), c.earlier ? std::vector{own} : std::vector<GenericCredential>{});
    // Nothing is lent before the client is ready; what it was given goes with a failure after.
    EXPECT_EQ(store.calls().empty(), c.fault == Fault::kPrepare);
    for (const Session& session : desktop.sessions()) EXPECT_TRUE(session.files_removed);
    EXPECT_TRUE(desktop.started().empty());
    EXPECT_EQ(shared.active_loans(), 0u);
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

// "SRV" and "srv" land on the one entry read as TERMSRV/srv, so the second launch overwrites the
// first's loan. The user's entry must come back only after both clients end.
TEST_F(RdpLaunchTest, OverlappingLaunchesForOneHostRestoreTheEntryOfTheFirst) {
  const GenericCredential own = users_own(u"TERMSRV/srv");
  credentials.seed(own);
  ASSERT_EQ(launch(rdp("srv")), std::nullopt);
  core::RdpData second = rdp("SRV");
  second.username = "bob";
  ASSERT_EQ(launch(std::move(second)), std::nullopt);
  EXPECT_EQ(credentials.get(u"TERMSRV/srv")->user_name, u"bob");

  // Both watchers must be asleep before client 0 ends, so that one poll interval wakes both of
  // them.
  clock.wait_for_sleepers(2);
  remote.end(0);
  clock.advance(kRdpPollInterval);
  // Only client 0's watcher cleans up; the shared entry stays bob's because the second loan is
  // still active.
  ASSERT_TRUE(remote.wait_closed(0, 10s));
  EXPECT_EQ(credentials.get(u"TERMSRV/srv")->user_name, u"bob");  // the second still runs

  remote.end(1);
  let_watchers_finish();
  EXPECT_EQ(credentials.all(), std::vector{own});
  // The entry was read once, by the first launch.
  const std::vector<std::string> calls = credentials.calls();
  // The second launch must not save the first loan as if it were the user's entry, or it would
  // restore that loan instead.
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "read TERMSRV/srv"), 1);
}

TEST_F(RdpLaunchTest, WatcherThatCannotAskCleansUpAtOnce) {
  // When the watcher cannot ask whether the client runs, it cleans up at once without sleeping, so
  // the join needs no clock.
  remote.fail_questions(OsError{6, "The handle is invalid."});
  core::RdpData data = rdp("srv");
  data.gateway = "gw";
  ASSERT_EQ(launch(std::move(data)), std::nullopt);
  threads.join_all();
  EXPECT_TRUE(credentials.all().empty());
  EXPECT_TRUE(remote.started()[0].files_removed);
}

TEST_F(RdpLaunchTest, WatcherThatCannotStartPutsTheEntryBack) {
  const GenericCredential own = users_own(u"TERMSRV/srv");
  credentials.seed(own);
  // The launch reports the general failure sentence. The user's entry is restored and the handles
  // closed, but the files stay because the client may still be reading them.
  threads.refuse = true;
  core::RdpData data = rdp("srv");
  data.gateway = "gw";
  EXPECT_EQ(launch(std::move(data)), "the command failed unexpectedly");
  EXPECT_EQ(credentials.all(), std::vector{own});
  EXPECT_TRUE(remote.started()[0].handles_closed);
  // The client may still be reading what it was given.
  EXPECT_FALSE(remote.started()[0].files_removed);
  EXPECT_EQ(hooks.pending(), 0u);
}

TEST_F(RdpLaunchTest, QuitPutsTheEntryBackAtOnceAndOnlyOnce) {
  const GenericCredential own = users_own(u"TERMSRV/srv");
  credentials.seed(own);
  core::RdpData data = rdp("srv");
  data.gateway = "gw";
  ASSERT_EQ(launch(std::move(data)), std::nullopt);
  clock.wait_for_sleepers(1);
  // The quit hook restores the entry and removes the files while the watcher sleeps.
  hooks.run_all();
  EXPECT_EQ(credentials.all(), std::vector{own});
  EXPECT_TRUE(remote.started()[0].files_removed);
  EXPECT_TRUE(remote.started()[0].handles_closed);

  const std::size_t calls = credentials.calls().size();
  let_watchers_finish();
  // After the quit hook, the woken watcher finds its work done and makes no further credential
  // calls.
  EXPECT_EQ(credentials.calls().size(), calls);
}

}  // namespace
}  // namespace larkspire::desktop::integrations
