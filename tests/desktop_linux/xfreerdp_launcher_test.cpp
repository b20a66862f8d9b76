// A Remote Desktop session started as xfreerdp: the address, gateway and user on the command
// line, the password on standard input only, the child reaped when it ends.

#include "larkspire/desktop/platform/linux/xfreerdp_launcher.hpp"

#include <gtest/gtest.h>
#include <signal.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "client/temp_folder.hpp"
#include "desktop_linux/x_session.hpp"

namespace larkspire::testing {
namespace {

namespace fs = std::filesystem;
using desktop::platform::RdpConnection;
using desktop::platform::RemoteDesktopClient;
using desktop::platform::linux_os::XfreerdpLauncher;

constexpr std::chrono::seconds kPromptly{10};
const RdpConnection kSession{"rdp.example.test:3390", std::nullopt, "CORP\\alice",
                             "rdp.example.test"};
constexpr std::string_view kPassword = "pä ss \"word\" $HOME";

// Far more than a pipe holds; a teammate may store a password this long.
std::string large_password() {
  return std::string(std::size_t{1} << 20, 'x') + "-end";
}

std::string read_all(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// A stand-in xfreerdp on PATH that writes down its arguments and what it read.
class StandIn : public ::testing::Test {
 protected:
  void SetUp() override {
    write_stand_in("for a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" +
                   (folder / "args").string() + "'\ncat > '" + (folder / "stdin").string() + "'\n");
    saved_path = std::getenv("PATH");
    setenv("PATH", (folder.string() + ":" + saved_path).c_str(), 1);
  }
  void TearDown() override {
    setenv("PATH", saved_path.c_str(), 1);
  }

  // Replaces the stand-in's script.
  void write_stand_in(const std::string& body) {
    fs::path program = folder / "xfreerdp";
    std::ofstream(program) << "#!/bin/sh\n" << body;
    fs::permissions(program, fs::perms::owner_all);
  }
  // Starts the session on another thread, so that a launch that hangs fails instead.
  std::unique_ptr<RemoteDesktopClient> start_in_time(const RdpConnection& connection,
                                                     const std::string& password) {
    auto client = std::make_shared<std::unique_ptr<RemoteDesktopClient>>();
    EXPECT_TRUE(finishes_within(
        [this, client, connection, password] {
          auto prepared = launcher.prepare(connection, password);
          if (prepared && (*prepared)->start()) *client = std::move(*prepared);
        },
        kPromptly));
    return std::move(*client);
  }

  // True once the child has ended and been reaped.
  static bool ends_in_time(RemoteDesktopClient& client) {
    return eventually(
        [&] {
          auto ended = client.has_ended();
          return ended.has_value() && *ended;
        },
        kPromptly);
  }
  // Starts the session and waits until the stand-in has ended and been reaped.
  void launch(const RdpConnection& connection, std::string_view password = kPassword) {
    auto client = launcher.prepare(connection, password);
    ASSERT_TRUE(client.has_value()) << client.error();
    auto started = (*client)->start();
    ASSERT_TRUE(started.has_value()) << started.error().message;
    EXPECT_TRUE(ends_in_time(**client));
  }

  larkspire::testing::TempFolder scratch{"larkspire-rdp"};
  fs::path folder = scratch.path();
  std::string saved_path;
  XfreerdpLauncher launcher;
};

TEST_F(StandIn, PasswordGoesOverStandardInputNeverTheCommandLine) {
  const struct {
    RdpConnection connection;
    std::string_view arguments;
  } cases[] = {
      {kSession, "/v:rdp.example.test:3390\n/u:CORP\\alice\n/from-stdin:force\n/cert:tofu\n"},
      // A gateway given alone: xfreerdp uses the session's credential for it too.
      {{"[::1]", "gw.example.test", "alice", "::1"},
       "/v:[::1]\n/g:gw.example.test\n/u:alice\n/from-stdin:force\n/cert:tofu\n"},
      {{"rdp.example.test", std::nullopt, "", "rdp.example.test"},
       "/v:rdp.example.test\n/from-stdin:force\n/cert:tofu\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.connection.address);
    launch(c.connection);
    EXPECT_EQ(read_all(folder / "args"), c.arguments);
    EXPECT_EQ(read_all(folder / "stdin"), std::string(kPassword) + "\n");
  }
}

TEST_F(StandIn, APasswordLargerThanAPipeReachesTheChild) {
  std::unique_ptr<RemoteDesktopClient> client = start_in_time(kSession, large_password());
  ASSERT_NE(client, nullptr);
  EXPECT_TRUE(ends_in_time(*client));
  EXPECT_TRUE(read_all(folder / "stdin") == large_password() + "\n");
}

TEST_F(StandIn, AChildThatReadsNoInputNeitherHangsNorEndsUs) {
  const struct {
    const char* name;
    const char* body;
  } cases[] = {
      {"exits at once", "exit 0\n"},
      {"closes its input, then ends", "exec 0<&-\nsleep 0.3\n"},
      {"ends later", "sleep 0.3\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    write_stand_in(c.body);
    std::unique_ptr<RemoteDesktopClient> client = start_in_time(kSession, large_password());
    ASSERT_NE(client, nullptr);
    EXPECT_TRUE(ends_in_time(*client));
    // The write that finds no reader raises SIGPIPE: this process lives on all the same.
    EXPECT_TRUE(finishes_within([&] { client.reset(); }, kPromptly));
  }
}

TEST_F(StandIn, AChildThatNeverReadsIsLetGoWithoutWaiting) {
  const fs::path pid_file = folder / "pid";
  write_stand_in("echo $$ > '" + pid_file.string() + "'\nexec sleep 60\n");
  std::unique_ptr<RemoteDesktopClient> client = start_in_time(kSession, large_password());
  ASSERT_NE(client, nullptr);
  ASSERT_TRUE(eventually([&] { return !read_all(pid_file).empty(); }));
  EXPECT_TRUE(finishes_within([&] { client.reset(); }, kPromptly));
  ::kill(std::stoi(read_all(pid_file)), SIGKILL);
}

TEST_F(StandIn, WithoutXfreerdpTheErrorSaysWhatToInstall) {
  setenv("PATH", "/nonexistent", 1);
  auto client = launcher.prepare(kSession, kPassword);
  ASSERT_TRUE(client.has_value());
  auto started = (*client)->start();
  ASSERT_FALSE(started.has_value());
  EXPECT_EQ(desktop::platform::os_error_text(started.error()),
            "xfreerdp was not found; install the freerdp2-x11 package (os error 2)");
}

}  // namespace
}  // namespace larkspire::testing
