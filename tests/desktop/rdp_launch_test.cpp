#include "larkspire/desktop/integrations/rdp_launch.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "desktop/thread_test_support.hpp"
#include "larkspire/desktop/platform/fake/fake_clock.hpp"
#include "larkspire/desktop/platform/fake/fake_credential_store.hpp"
#include "larkspire/desktop/platform/fake/fake_file_system.hpp"
#include "larkspire/desktop/platform/fake/fake_processes.hpp"
#include "larkspire/desktop/platform/utf16.hpp"

namespace larkspire::desktop::integrations {
namespace {

using namespace std::chrono_literals;
using core::SecretBytes;
using platform::GenericCredential;
using platform::OsError;
using Bytes = std::vector<std::uint8_t>;

constexpr std::string_view kTemp = "C:\\Users\\user\\AppData\\Local\\Temp\\";
// The fake generator counts from 0: the first connection file's name.
constexpr std::string_view kFirstFile = "larkspire-00010203-0405-4607-8809-0a0b0c0d0e0f.rdp";
constexpr std::string_view kMstsc = "C:\\Windows\\System32\\mstsc.exe";

core::RdpData rdp(std::string host, std::uint16_t port = kRdpDefaultPort) {
  core::RdpData data;
  data.host = std::move(host);
  data.port = port;
  data.username = "alice";
  data.password = "p\xC3\xA4ss";  // päss
  return data;
}

Bytes utf16le(std::u16string_view text) {
  Bytes bytes;
  for (char16_t unit : text) {
    bytes.push_back(static_cast<std::uint8_t>(unit & 0xFF));
    bytes.push_back(static_cast<std::uint8_t>(unit >> 8));
  }
  return bytes;
}

GenericCredential users_own(std::u16string target) {
  GenericCredential own;
  own.target_name = std::move(target);
  own.user_name = u"CORP\\me";
  own.secret = SecretBytes(Bytes{1, 2, 3});
  own.persist = platform::kCredPersistLocalMachine;
  own.comment = u"saved by me";
  own.target_alias = u"work";
  own.attributes.push_back({u"note", 0, SecretBytes(Bytes{9})});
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

TEST(RdpConnectionFile, UserNames) {
  core::RdpData data = rdp("srv");
  EXPECT_EQ(rdp_user_name(data), "alice");
  data.domain = "";
  EXPECT_EQ(rdp_user_name(data), "alice");
  data.domain = "  ";
  EXPECT_EQ(rdp_user_name(data), "  \\alice");
  data.domain = "CORP";
  EXPECT_EQ(rdp_user_name(data), "CORP\\alice");

  EXPECT_EQ(connection_file_user_name("a\tb\rc\nd\x7F"
                                      "e\xC2\x85"
                                      "f\xC2\x9F"
                                      "g\xC2\xA0h\xC3\xA9"),
            "abcdefg\xC2\xA0h\xC3\xA9");
}

TEST(RdpConnectionFile, TextEncodingAndName) {
  const std::string text = connection_file_text("[::1]:3390", "CORP\\alice", "gw.example");
  EXPECT_EQ(text,
            "full address:s:[::1]:3390\r\n"
            "username:s:CORP\\alice\r\n"
            "prompt for credentials:i:0\r\n"
            "gatewayhostname:s:gw.example\r\n"
            "gatewayusagemethod:i:1\r\n"
            "gatewayprofileusagemethod:i:1\r\n"
            "gatewaycredentialssource:i:0\r\n"
            "promptcredentialonce:i:1\r\n");
  Bytes expected{0xFF, 0xFE};
  for (Bytes units = utf16le(u"a\u00E9\U0001F600\r\n"); auto b : units) expected.push_back(b);
  EXPECT_EQ(connection_file_bytes("a\xC3\xA9\xF0\x9F\x98\x80\r\n"), expected);

  std::array<std::uint8_t, 16> ones;
  ones.fill(0xFF);
  EXPECT_EQ(connection_file_name(ones), "larkspire-ffffffff-ffff-4fff-bfff-ffffffffffff.rdp");
}

TEST(RdpProgram, MstscUnderSystemRoot) {
  const struct {
    std::optional<std::string> root;
    std::string_view path;
  } cases[] = {
      {std::nullopt, kMstsc},
      {"D:\\WINNT", "D:\\WINNT\\System32\\mstsc.exe"},
      {"E:\\Root\\", "E:\\Root\\System32\\mstsc.exe"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.root.value_or("unset"));
    platform::fake::FakeFileSystem files;
    files.set_environment("SystemRoot", c.root);
    EXPECT_EQ(mstsc_path(files), c.path);
  }
}

class RdpLaunchTest : public ::testing::Test {
 protected:
  ~RdpLaunchTest() override { testing::join_while_time_passes(threads, clock, 10s); }

  std::optional<std::string> launch(core::RdpData data) {
    return launch_rdp(services, std::move(data));
  }
  // Lets the watchers see what the processes do, and waits for them to end.
  void let_watchers_finish() { testing::join_while_time_passes(threads, clock, kRdpPollInterval); }
  // Records the launch's credential as mstsc.exe would find it.
  void record_credential_at_start(std::u16string target) {
    processes.set_on_start([this, target](const auto&) {
      at_start = credentials.get(target);
      files_at_start = files.files();
    });
  }
  static std::string file_path() { return std::string(kTemp) + std::string(kFirstFile); }

  platform::fake::FakeCredentialStore credentials;
  platform::fake::FakeProcessLauncher processes;
  platform::fake::FakeFileSystem files;
  platform::fake::FakeClock clock;
  testing::JoinedThreads threads;
  testing::RecordingHooks hooks;
  CredentialLoans loans{credentials};
  RdpServices services{credentials, processes, files, clock, threads, hooks, loans};

  std::optional<GenericCredential> at_start;
  std::map<std::string, Bytes> files_at_start;
};

TEST_F(RdpLaunchTest, DirectLaunchLendsTheCredentialUntilMstscEnds) {
  record_credential_at_start(u"TERMSRV/srv.example");
  core::RdpData data = rdp("srv.example", 3390);
  data.domain = "CORP";
  ASSERT_EQ(launch(std::move(data)), std::nullopt);

  ASSERT_EQ(processes.started().size(), 1u);
  EXPECT_EQ(processes.started()[0].program, kMstsc);
  EXPECT_EQ(processes.started()[0].argument, "/v:srv.example:3390");
  ASSERT_TRUE(at_start);
  GenericCredential lent;
  lent.target_name = u"TERMSRV/srv.example";
  lent.user_name = u"CORP\\alice";
  lent.secret = SecretBytes(utf16le(u"p\u00E4ss"));
  lent.persist = platform::kCredPersistSession;
  EXPECT_EQ(*at_start, lent);
  EXPECT_TRUE(files_at_start.empty());
  EXPECT_EQ(hooks.pending(), 1u);

  clock.wait_for_sleepers(1);
  clock.advance(5s);
  EXPECT_TRUE(credentials.get(u"TERMSRV/srv.example"));  // still running: still lent
  const platform::TimePoint ended_at = clock.now();
  processes.end(0);
  let_watchers_finish();
  EXPECT_LT(clock.now() - ended_at, 5s);
  EXPECT_EQ(credentials.get(u"TERMSRV/srv.example"), std::nullopt);
  EXPECT_TRUE(processes.started()[0].handles_closed);
  EXPECT_EQ(hooks.pending(), 0u);
  EXPECT_EQ(loans.active(), 0u);
}

TEST_F(RdpLaunchTest, MstscThatEndsAtOnceIsSeenByTheFirstQuestion) {
  record_credential_at_start(u"TERMSRV/srv");
  processes.end_at_once(true);
  core::RdpData data = rdp("srv");
  data.password.clear();
  ASSERT_EQ(launch(std::move(data)), std::nullopt);
  threads.join_all();  // no sleep needed
  ASSERT_TRUE(at_start);
  EXPECT_EQ(at_start->secret.size(), 0u);
  EXPECT_EQ(processes.started()[0].argument, "/v:srv");
  EXPECT_EQ(credentials.get(u"TERMSRV/srv"), std::nullopt);
}

TEST_F(RdpLaunchTest, GatewayLaunchGoesThroughTheConnectionFile) {
  record_credential_at_start(u"TERMSRV/fe80::1");
  core::RdpData data = rdp("fe80::1", 3390);
  data.username = "bo\tb";
  data.gateway = " \xC2\xA0gw.example\t";
  ASSERT_EQ(launch(std::move(data)), std::nullopt);

  const std::string path = file_path();
  ASSERT_EQ(processes.started().size(), 1u);
  EXPECT_EQ(processes.started()[0].argument, path);
  ASSERT_EQ(files_at_start.count(path), 1u);
  EXPECT_EQ(files_at_start[path],
            connection_file_bytes(connection_file_text("[fe80::1]:3390", "bob", "gw.example")));
  ASSERT_TRUE(at_start);
  EXPECT_EQ(at_start->user_name, u"bo\tb");  // the credential keeps what the file drops
  EXPECT_EQ(files.calls(), std::vector<std::string>{"write " + path});

  // mstsc.exe keeps running: after 60 s the credential and the file go all the same.
  const platform::TimePoint started_at = clock.now();
  let_watchers_finish();
  EXPECT_GE(clock.now() - started_at, kRdpWatchLimit);
  EXPECT_FALSE(processes.started()[0].ended);
  EXPECT_TRUE(processes.started()[0].handles_closed);
  EXPECT_EQ(credentials.get(u"TERMSRV/fe80::1"), std::nullopt);
  EXPECT_TRUE(files.files().empty());
}

TEST_F(RdpLaunchTest, BlankGatewayCountsAsNone) {
  for (std::string gateway : {"", " \t "}) {
    core::RdpData data = rdp("srv");
    data.gateway = gateway;
    ASSERT_EQ(launch(std::move(data)), std::nullopt);
  }
  EXPECT_EQ(processes.started()[1].argument, "/v:srv");
  EXPECT_TRUE(files.calls().empty());
}

TEST_F(RdpLaunchTest, TheUsersOwnCredentialComesBackWhole) {
  const GenericCredential own = users_own(u"TERMSRV/srv");
  credentials.seed(own);
  processes.end_at_once(true);
  ASSERT_EQ(launch(rdp("srv")), std::nullopt);
  threads.join_all();
  EXPECT_EQ(credentials.get(u"TERMSRV/srv"), own);
}

TEST_F(RdpLaunchTest, FailuresLeaveNothingBehind) {
  enum class Fault { kTempFolder, kFileWrite, kRandom, kCredRead, kCredWrite, kStart };
  const OsError denied{5, "Access is denied."};
  const struct {
    Fault fault;
    bool earlier;
    std::string sentence;
    bool credential_touched;
  } cases[] = {
      {Fault::kTempFolder, false,
       "Could not write the connection file: Access is denied. (os error 5)", false},
      {Fault::kFileWrite, true,
       "Could not write the connection file: Access is denied. (os error 5)", false},
      {Fault::kRandom, false, "the system random generator failed", false},
      {Fault::kCredRead, true, "Could not store the credential: Access is denied. (os error 5)",
       true},
      {Fault::kCredWrite, true, "Could not store the credential: Access is denied. (os error 5)",
       true},
      {Fault::kCredWrite, false, "Could not store the credential: Access is denied. (os error 5)",
       true},
      {Fault::kStart, true, "Could not start Remote Desktop: Access is denied. (os error 5)", true},
      {Fault::kStart, false, "Could not start Remote Desktop: Access is denied. (os error 5)",
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.fault) * 2 + c.earlier);
    platform::fake::FakeCredentialStore store;
    platform::fake::FakeFileSystem fs;
    platform::fake::FakeProcessLauncher launcher;
    CredentialLoans shared{store};
    RdpServices s{store, launcher, fs, clock, threads, hooks, shared};
    const GenericCredential own = users_own(u"TERMSRV/srv");
    if (c.earlier) store.seed(own);
    switch (c.fault) {
      case Fault::kTempFolder:
        fs.set_temp_folder(core::fail(denied));
        break;
      case Fault::kFileWrite:
        fs.fail_writes(denied);
        break;
      case Fault::kRandom:
        fs.fail_random(denied);
        break;
      case Fault::kCredRead:
        store.fail_reads(denied);
        break;
      case Fault::kCredWrite:
        store.fail_writes(denied);
        break;
      case Fault::kStart:
        launcher.fail_starts(denied);
        break;
    }
    core::RdpData data = rdp("srv");
    data.gateway = "gw";
    EXPECT_EQ(launch_rdp(s, std::move(data)), c.sentence);
    store.fail_reads(std::nullopt);
    EXPECT_EQ(store.get(u"TERMSRV/srv"), c.earlier ? std::optional(own) : std::nullopt);
    EXPECT_EQ(store.calls().empty(), !c.credential_touched);
    if (c.fault == Fault::kCredRead) {
      // Never overwritten: the user's credential could not have been put back.
      EXPECT_EQ(store.calls(), std::vector<std::string>{"read TERMSRV/srv"});
    }
    EXPECT_TRUE(fs.files().empty());
    EXPECT_TRUE(launcher.started().empty());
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
  EXPECT_TRUE(files.calls().empty());
  EXPECT_TRUE(processes.started().empty());
}

TEST_F(RdpLaunchTest, OverlappingLaunchesForOneTargetRestoreTheEntryOfTheFirst) {
  const GenericCredential own = users_own(u"TERMSRV/srv");
  credentials.seed(own);
  ASSERT_EQ(launch(rdp("srv")), std::nullopt);
  core::RdpData second = rdp("SRV");
  second.username = "bob";
  ASSERT_EQ(launch(std::move(second)), std::nullopt);
  EXPECT_EQ(credentials.get(u"TERMSRV/srv")->user_name, u"bob");

  clock.wait_for_sleepers(2);
  processes.end(0);
  clock.advance(kRdpPollInterval);
  ASSERT_TRUE(processes.wait_closed(0, 10s));
  EXPECT_EQ(credentials.get(u"TERMSRV/srv")->user_name, u"bob");  // the second still runs

  processes.end(1);
  let_watchers_finish();
  EXPECT_EQ(credentials.get(u"TERMSRV/srv"), own);
  const auto calls = credentials.calls();
  EXPECT_EQ(std::count_if(calls.begin(), calls.end(),
                          [](const std::string& call) { return call.starts_with("read"); }),
            1);
}

TEST_F(RdpLaunchTest, WatcherThatCannotAskCleansUpAtOnce) {
  processes.fail_questions(OsError{6, "The handle is invalid."});
  core::RdpData data = rdp("srv");
  data.gateway = "gw";
  ASSERT_EQ(launch(std::move(data)), std::nullopt);
  threads.join_all();
  EXPECT_EQ(credentials.get(u"TERMSRV/srv"), std::nullopt);
  EXPECT_TRUE(files.files().empty());
}

TEST_F(RdpLaunchTest, WatcherThatCannotStartPutsTheEntryBack) {
  const GenericCredential own = users_own(u"TERMSRV/srv");
  credentials.seed(own);
  threads.refuse = true;
  core::RdpData data = rdp("srv");
  data.gateway = "gw";
  EXPECT_EQ(launch(std::move(data)), "the command failed unexpectedly");
  EXPECT_EQ(credentials.get(u"TERMSRV/srv"), own);
  EXPECT_TRUE(processes.started()[0].handles_closed);
  EXPECT_EQ(hooks.pending(), 0u);
}

TEST_F(RdpLaunchTest, QuitPutsTheEntryBackAtOnceAndOnlyOnce) {
  const GenericCredential own = users_own(u"TERMSRV/srv");
  credentials.seed(own);
  core::RdpData data = rdp("srv");
  data.gateway = "gw";
  ASSERT_EQ(launch(std::move(data)), std::nullopt);
  clock.wait_for_sleepers(1);
  hooks.run_all();
  EXPECT_EQ(credentials.get(u"TERMSRV/srv"), own);
  EXPECT_TRUE(files.files().empty());
  EXPECT_TRUE(processes.started()[0].handles_closed);

  const std::size_t calls = credentials.calls().size();
  let_watchers_finish();
  EXPECT_EQ(credentials.calls().size(), calls);
}

}  // namespace
}  // namespace larkspire::desktop::integrations
