// mstsc.exe's sessions over recorded files and starts: the program under SystemRoot, its one
// argument, and the connection file of a session through a gateway (its text, encoding, name,
// and when it goes).

#include <gtest/gtest.h>

#include <array>

#include "larkspire/core/random.hpp"
#include "larkspire/desktop/platform/win32/win32_remote_desktop.hpp"
#include "platform/remote_desktop/fake_file_system.hpp"

namespace larkspire::desktop::platform::win32 {
namespace {

using testing::FakeFileSystem;
using Bytes = std::vector<std::uint8_t>;

constexpr std::string_view kTemp = "C:\\Users\\user\\AppData\\Local\\Temp\\";
// The random source of the tests counts from 0x10: the first connection file's name.
constexpr std::string_view kFirstFile = "larkspire-10111213-1415-4617-9819-1a1b1c1d1e1f.rdp";
constexpr std::string_view kMstsc = "C:\\Windows\\System32\\mstsc.exe";

Bytes utf16le(std::u16string_view text) {
  Bytes bytes;
  for (char16_t unit : text) {
    bytes.push_back(static_cast<std::uint8_t>(unit & 0xFF));
    bytes.push_back(static_cast<std::uint8_t>(unit >> 8));
  }
  return bytes;
}

// Starts that are written down, of processes that have ended and whose handles close.
class RecordingLauncher final : public ProcessLauncher {
 public:
  struct Start {
    std::string program;
    std::string argument;
  };

  core::Result<std::unique_ptr<ChildProcess>, OsError> start(const std::string& program,
                                                             const std::string& argument) override {
    if (failure) return core::fail(*failure);
    starts.push_back({program, argument});
    return std::unique_ptr<ChildProcess>(std::make_unique<Ended>(closed));
  }

  std::vector<Start> starts;
  std::optional<OsError> failure;
  int closed = 0;

 private:
  class Ended final : public ChildProcess {
   public:
    explicit Ended(int& closed) : closed_(closed) {}
    ~Ended() override { ++closed_; }
    core::Result<bool, OsError> has_ended() override { return true; }

   private:
    int& closed_;
  };
};

TEST(ConnectionFile, UserNameTextEncodingAndName) {
  EXPECT_EQ(connection_file_user_name("a\tb\rc\nd\x7F"
                                      "e\xC2\x85"
                                      "f\xC2\x9F"
                                      "g\xC2\xA0h\xC3\xA9"),
            "abcdefg\xC2\xA0h\xC3\xA9");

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

TEST(Mstsc, UnderSystemRoot) {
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
    FakeFileSystem files;
    files.set_environment("SystemRoot", c.root);
    EXPECT_EQ(mstsc_path(files), c.path);
  }
}

class RemoteDesktopTest : public ::testing::Test {
 protected:
  std::unique_ptr<RemoteDesktopClient> prepare(const RdpConnection& connection) {
    auto client = remote.prepare(connection, "not used");
    EXPECT_TRUE(client) << client.error();
    return client ? std::move(*client) : nullptr;
  }
  static std::string file_path() { return std::string(kTemp) + std::string(kFirstFile); }

  // The name's random bytes come from the core's random source.
  std::uint8_t next_random = 0x10;
  core::ScopedRandomSource random{[this](std::span<std::uint8_t> out) {
    for (std::uint8_t& byte : out) byte = next_random++;
  }};
  FakeFileSystem files;
  RecordingLauncher launcher;
  Win32RemoteDesktop remote{files, launcher};
};

TEST_F(RemoteDesktopTest, DirectSessionGivesTheAddressAndWritesNoFile) {
  auto client = prepare({"srv.example:3390", std::nullopt, "CORP\\alice", "srv.example"});
  ASSERT_TRUE(client);
  EXPECT_TRUE(launcher.starts.empty());  // nothing starts before start()
  ASSERT_TRUE(client->start());
  ASSERT_EQ(launcher.starts.size(), 1u);
  EXPECT_EQ(launcher.starts[0].program, kMstsc);
  EXPECT_EQ(launcher.starts[0].argument, "/v:srv.example:3390");
  auto ended = client->has_ended();
  EXPECT_TRUE(ended && *ended);
  client->remove_files();
  EXPECT_TRUE(files.calls().empty());
  client.reset();
  EXPECT_EQ(launcher.closed, 1);
}

TEST_F(RemoteDesktopTest, GatewaySessionGoesThroughTheConnectionFile) {
  auto client = prepare({"[fe80::1]:3390", "gw.example", "bo\tb", "fe80::1"});
  ASSERT_TRUE(client);
  const std::string path = file_path();
  // Written before anything is lent or started, without the user name's tab.
  EXPECT_EQ(files.file(path),
            connection_file_bytes(connection_file_text("[fe80::1]:3390", "bob", "gw.example")));
  ASSERT_TRUE(client->start());
  ASSERT_EQ(launcher.starts.size(), 1u);
  EXPECT_EQ(launcher.starts[0].argument, path);

  client->remove_files();
  client->remove_files();  // once only
  EXPECT_TRUE(files.files().empty());
  EXPECT_EQ(files.calls(), (std::vector<std::string>{"write " + path, "remove " + path}));
}

TEST_F(RemoteDesktopTest, AClientLetGoLeavesItsFileForMstscToRead) {
  auto client = prepare({"srv", "gw", "alice", "srv"});
  ASSERT_TRUE(client && client->start());
  client.reset();
  EXPECT_EQ(launcher.closed, 1);
  EXPECT_TRUE(files.file(file_path()));
}

TEST_F(RemoteDesktopTest, ConnectionFileFailuresAreTheirSentencesAndLeaveNoFile) {
  enum class Fault { kTempFolder, kFileWrite, kRandom };
  const OsError denied{5, "Access is denied."};
  const struct {
    Fault fault;
    std::string sentence;
  } cases[] = {
      {Fault::kTempFolder, "Could not write the connection file: Access is denied. (os error 5)"},
      {Fault::kFileWrite, "Could not write the connection file: Access is denied. (os error 5)"},
      {Fault::kRandom, "the system random generator failed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sentence);
    FakeFileSystem fs;
    Win32RemoteDesktop desktop{fs, launcher};
    std::optional<core::ScopedRandomSource> failing;
    switch (c.fault) {
      case Fault::kTempFolder:
        fs.set_temp_folder(core::fail(denied));
        break;
      case Fault::kFileWrite:
        fs.fail_writes(denied);
        break;
      case Fault::kRandom:
        failing.emplace([](std::span<std::uint8_t>) { throw core::RandomFailure(); });
        break;
    }
    auto client = desktop.prepare({"srv", "gw", "alice", "srv"}, "pw");
    ASSERT_FALSE(client);
    EXPECT_EQ(client.error(), c.sentence);
    EXPECT_TRUE(fs.files().empty());
  }
  EXPECT_TRUE(launcher.starts.empty());
}

TEST_F(RemoteDesktopTest, StartFailureIsTheSystemError) {
  launcher.failure = OsError{2, "The system cannot find the file specified."};
  auto client = prepare({"srv", std::nullopt, "alice", "srv"});
  ASSERT_TRUE(client);
  auto started = client->start();
  ASSERT_FALSE(started);
  EXPECT_EQ(started.error().code, 2u);
}

}  // namespace
}  // namespace larkspire::desktop::platform::win32
