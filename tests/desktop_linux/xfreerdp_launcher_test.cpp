// The Windows launch's client started as xfreerdp: the lent credential's user on the command
// line, its password on standard input only, the child reaped when it ends.

#include "larkspire/desktop/platform/linux/xfreerdp_launcher.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "desktop_linux/x_session.hpp"
#include "larkspire/desktop/platform/linux/memory_credential_store.hpp"
#include "larkspire/desktop/platform/linux/posix_file_system.hpp"

namespace larkspire::testing {
namespace {

namespace fs = std::filesystem;
using core::SecretBytes;
using desktop::platform::ChildProcess;
using desktop::platform::GenericCredential;
using desktop::platform::linux::connection_file_address;
using desktop::platform::linux::credential_targets_for_address;
using desktop::platform::linux::MemoryCredentialStore;
using desktop::platform::linux::PosixFileSystem;
using desktop::platform::linux::XfreerdpLauncher;

constexpr const char* kWindowsClient = "C:\\Windows/System32/mstsc.exe";
constexpr std::chrono::seconds kPromptly{10};

// Far more than a pipe holds; a teammate may store a password this long.
std::u16string large_password() {
  return std::u16string(std::size_t{1} << 20, u'x') + u"-end";
}

SecretBytes utf16le(std::u16string_view text) {
  std::vector<std::uint8_t> bytes;
  for (char16_t unit : text) {
    bytes.push_back(static_cast<std::uint8_t>(unit & 0xFF));
    bytes.push_back(static_cast<std::uint8_t>(unit >> 8));
  }
  return SecretBytes(std::move(bytes));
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
    folder = fs::temp_directory_path() / ("larkspire-rdp-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    write_stand_in("for a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" +
                   (folder / "args").string() + "'\ncat > '" + (folder / "stdin").string() + "'\n");
    saved_path = std::getenv("PATH");
    setenv("PATH", (folder.string() + ":" + saved_path).c_str(), 1);
    lend_password(u"pä ss \"word\" $HOME");
  }
  void TearDown() override {
    setenv("PATH", saved_path.c_str(), 1);
    fs::remove_all(folder);
  }

  // Replaces the stand-in's script.
  void write_stand_in(const std::string& body) {
    fs::path program = folder / "xfreerdp";
    std::ofstream(program) << "#!/bin/sh\n" << body;
    fs::permissions(program, fs::perms::owner_all);
  }
  void lend_password(std::u16string_view password) {
    GenericCredential credential;
    credential.target_name = u"TERMSRV/rdp.example.test";
    credential.user_name = u"CORP\\alice";
    credential.secret = utf16le(password);
    ASSERT_TRUE(credentials.write(credential).has_value());
  }
  // Starts the launch on another thread, so that a launch that hangs fails instead.
  std::unique_ptr<ChildProcess> start_in_time(const std::string& argument) {
    auto child = std::make_shared<std::unique_ptr<ChildProcess>>();
    EXPECT_TRUE(finishes_within(
        [this, child, argument] {
          auto started = launcher.start(kWindowsClient, argument);
          if (started) *child = std::move(*started);
        },
        kPromptly));
    return std::move(*child);
  }

  // True once the child has ended and been reaped.
  static bool ends_in_time(ChildProcess& child) {
    return eventually(
        [&] {
          auto ended = child.has_ended();
          return ended.has_value() && *ended;
        },
        kPromptly);
  }
  // Starts the launch and waits until the stand-in has ended and been reaped.
  void launch(const std::string& argument) {
    auto child = launcher.start(kWindowsClient, argument);
    ASSERT_TRUE(child.has_value()) << child.error().message;
    EXPECT_TRUE(ends_in_time(**child));
  }

  fs::path folder;
  std::string saved_path;
  MemoryCredentialStore credentials;
  XfreerdpLauncher launcher{credentials};
};

TEST_F(StandIn, PasswordGoesOverStandardInputNeverTheCommandLine) {
  launch("/v:rdp.example.test:3390");
  EXPECT_EQ(read_all(folder / "args"),
            "/v:rdp.example.test:3390\n/u:CORP\\alice\n/from-stdin:force\n/cert:tofu\n");
  EXPECT_EQ(read_all(folder / "stdin"), "pä ss \"word\" $HOME\n");
}

TEST_F(StandIn, AConnectionFileIsHandedOverAndNamesTheHost) {
  PosixFileSystem files;
  std::string path = (folder / "larkspire-test.rdp").string();
  std::u16string text = u"full address:s:rdp.example.test\r\nusername:s:CORP\\alice\r\n";
  std::vector<std::uint8_t> bytes = {0xFF, 0xFE};
  SecretBytes body = utf16le(text);
  bytes.insert(bytes.end(), body.begin(), body.end());
  ASSERT_TRUE(files.write_file(path, bytes).has_value());
  struct stat info {};
  ASSERT_EQ(::stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  launch(path);
  EXPECT_EQ(read_all(folder / "args"), path + "\n/u:CORP\\alice\n/from-stdin:force\n/cert:tofu\n");
  EXPECT_EQ(read_all(folder / "stdin"), "pä ss \"word\" $HOME\n");
}

TEST_F(StandIn, APasswordLargerThanAPipeReachesTheChild) {
  lend_password(large_password());
  std::unique_ptr<ChildProcess> child = start_in_time("/v:rdp.example.test");
  ASSERT_NE(child, nullptr);
  EXPECT_TRUE(ends_in_time(*child));
  const std::string expected = std::string(std::size_t{1} << 20, 'x') + "-end\n";
  EXPECT_TRUE(read_all(folder / "stdin") == expected);
}

TEST_F(StandIn, AChildThatReadsNoInputNeitherHangsNorEndsUs) {
  lend_password(large_password());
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
    std::unique_ptr<ChildProcess> child = start_in_time("/v:rdp.example.test");
    ASSERT_NE(child, nullptr);
    EXPECT_TRUE(ends_in_time(*child));
    // The write that finds no reader raises SIGPIPE: this process lives on all the same.
    EXPECT_TRUE(finishes_within([&] { child.reset(); }, kPromptly));
  }
}

TEST_F(StandIn, AChildThatNeverReadsIsLetGoWithoutWaiting) {
  lend_password(large_password());
  const fs::path pid_file = folder / "pid";
  write_stand_in("echo $$ > '" + pid_file.string() + "'\nexec sleep 60\n");
  std::unique_ptr<ChildProcess> child = start_in_time("/v:rdp.example.test");
  ASSERT_NE(child, nullptr);
  ASSERT_TRUE(eventually([&] { return !read_all(pid_file).empty(); }));
  EXPECT_TRUE(finishes_within([&] { child.reset(); }, kPromptly));
  ::kill(std::stoi(read_all(pid_file)), SIGKILL);
}

TEST_F(StandIn, WithoutXfreerdpTheErrorSaysWhatToInstall) {
  setenv("PATH", "/nonexistent", 1);
  auto child = launcher.start(kWindowsClient, "/v:rdp.example.test");
  ASSERT_FALSE(child.has_value());
  EXPECT_EQ(desktop::platform::os_error_text(child.error()),
            "xfreerdp was not found; install the freerdp2-x11 package (os error 2)");
}

TEST(RemoteDesktopAddress, CredentialTargetsForEveryAddressForm) {
  struct Case {
    std::string address;
    std::vector<std::u16string> targets;
  };
  const std::vector<Case> cases = {
      {"host", {u"TERMSRV/host"}},
      {"host:3390", {u"TERMSRV/host:3390", u"TERMSRV/host"}},
      {"[::1]", {u"TERMSRV/[::1]", u"TERMSRV/::1"}},
      {"[::1]:3390", {u"TERMSRV/[::1]:3390", u"TERMSRV/[::1]", u"TERMSRV/::1"}},
      {"[a]b", {u"TERMSRV/[a]b"}},
      {"host:", {u"TERMSRV/host:"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    EXPECT_EQ(credential_targets_for_address(c.address), c.targets);
  }
  EXPECT_EQ(connection_file_address({'f', 'u'}), "");
}

TEST(MemoryCredentials, TargetsCompareWithoutCaseAndDeletingAMissingOneIsNotFound) {
  MemoryCredentialStore store;
  GenericCredential credential;
  credential.target_name = u"TERMSRV/Host";
  credential.secret = utf16le(u"s");
  ASSERT_TRUE(store.write(credential).has_value());
  auto read = store.read(u"termsrv/HOST");
  ASSERT_TRUE(read.has_value());
  ASSERT_TRUE(read->has_value());
  EXPECT_EQ(**read, credential);
  EXPECT_TRUE(store.remove(u"TERMSRV/host").has_value());
  auto again = store.remove(u"TERMSRV/host");
  ASSERT_FALSE(again.has_value());
  EXPECT_EQ(again.error().code, desktop::platform::kErrorNotFound);
  auto gone = store.read(u"TERMSRV/host");
  ASSERT_TRUE(gone.has_value());
  EXPECT_FALSE(gone->has_value());
}

}  // namespace
}  // namespace larkspire::testing
