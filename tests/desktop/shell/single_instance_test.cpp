// The single-instance guard: hand-over of a later launch to the running one over the event
// loop, the fallback when the holder cannot be reached, and the private runtime folder.

#include "larkspire/desktop/shell/gtk/single_instance.hpp"

#include <fcntl.h>
#include <glib.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <future>
#include <set>
#include <thread>

#include "client/temp_folder.hpp"
#include "larkspire/desktop/app/identity.hpp"
#include "larkspire/desktop/shell/gtk/user_folders.hpp"

namespace larkspire::desktop::gtk {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::TempFolder;

// Runs the default main context on this thread until the future is ready.
template <typename T>
T iterate_until(std::future<T>& result) {
  while (result.wait_for(0ms) != std::future_status::ready) {
    g_main_context_iteration(nullptr, FALSE);
    std::this_thread::sleep_for(1ms);
  }
  return result.get();
}

TEST(SingleInstance, ALaterLaunchHandsOverItsDirectoryAndArguments) {
  TempFolder folder{"lk"};  // short: a socket's path has room for 107 bytes only
  SingleInstance running;
  ASSERT_EQ(running.take(folder.path(), {}), GuardRole::kRunning);
  std::vector<Launch> received;
  running.watch([&](Launch launch) { received.push_back(std::move(launch)); });

  for (std::vector<std::string> arguments :
       {std::vector<std::string>{"larkspire", "--flag", "two words", ""},
        std::vector<std::string>{}}) {
    Launch later{"/some/dir", arguments};
    auto role = std::async(std::launch::async, [&] {
      SingleInstance second;
      return second.take(folder.path(), later);
    });
    EXPECT_EQ(iterate_until(role), GuardRole::kHandedOver);
    ASSERT_FALSE(received.empty());
    EXPECT_EQ(received.back().working_directory, "/some/dir");
    EXPECT_EQ(received.back().arguments, arguments);
  }
  EXPECT_EQ(received.size(), 2u);
}

TEST(SingleInstance, AHolderThatCannotBeReachedLeavesTheLaunchUnguarded) {
  TempFolder folder{"lk"};  // short: a socket's path has room for 107 bytes only
  // Another process holds the lock but has no socket.
  int fd = open((folder.path() / "instance.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(flock(fd, LOCK_EX), 0);
  SingleInstance launch;
  auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(launch.take(folder.path(), {"/", {}}, 300ms), GuardRole::kUnguarded);
  auto waited = std::chrono::steady_clock::now() - started;
  EXPECT_GE(waited, 300ms);
  EXPECT_LT(waited, 5s);
  close(fd);
}

TEST(SingleInstance, ALeftoverSocketOfADeadInstanceIsReplaced) {
  TempFolder folder{"lk"};  // short: a socket's path has room for 107 bytes only
  std::ofstream(folder.path() / "instance.sock") << "stale";
  SingleInstance running;
  EXPECT_EQ(running.take(folder.path(), {}), GuardRole::kRunning);
  struct stat info {};
  ASSERT_EQ(lstat((folder.path() / "instance.sock").c_str(), &info), 0);
  EXPECT_TRUE(S_ISSOCK(info.st_mode));
}

// What this process's open descriptors point at.
std::set<std::string> open_files(const std::string& fd_folder) {
  std::set<std::string> targets;
  for (const auto& entry : fs::directory_iterator(fd_folder)) {
    std::error_code error;
    fs::path target = fs::read_symlink(entry.path(), error);
    if (!error) targets.insert(target.string());
  }
  return targets;
}

TEST(SingleInstance, NeitherLockNorSocketReachesAChildProcess) {
  TempFolder folder{"lk"};  // short: a socket's path has room for 107 bytes only
  std::set<std::string> before = open_files("/proc/self/fd");
  SingleInstance running;
  ASSERT_EQ(running.take(folder.path(), {}), GuardRole::kRunning);
  std::set<std::string> guard_files;
  for (const std::string& file : open_files("/proc/self/fd")) {
    if (!before.count(file)) guard_files.insert(file);
  }
  ASSERT_EQ(guard_files.size(), 2u);  // the lock file and the socket

  std::string listing = (folder.path() / "child-fds").string();
  pid_t child = fork();
  if (child == 0) {
    // A program started by the instance lists what it has open.
    execl("/bin/sh", "sh", "-c", "for f in /proc/$$/fd/*; do readlink \"$f\"; done > \"$0\"; true",
          listing.c_str(), nullptr);
    _exit(127);
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  std::ifstream in(listing);
  std::string line;
  std::size_t lines = 0;
  while (std::getline(in, line)) {
    ++lines;
    EXPECT_FALSE(guard_files.count(line)) << line;
  }
  EXPECT_GT(lines, 0u);
}

TEST(SingleInstance, LaunchMessagesKeepEveryArgument) {
  Launch launch{"/home/u", {"a", "", "b c", "\xc3\xa9"}};
  Launch read;
  ASSERT_TRUE(read_launch_message(launch_message(launch), read));
  EXPECT_EQ(read.working_directory, launch.working_directory);
  EXPECT_EQ(read.arguments, launch.arguments);
  EXPECT_FALSE(read_launch_message("", read));
  EXPECT_FALSE(read_launch_message("cut short", read));
}

class UserFoldersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"XDG_DATA_HOME", "XDG_RUNTIME_DIR", "HOME"}) {
      const char* value = std::getenv(name);
      saved_.emplace_back(name,
                          value != nullptr ? std::optional<std::string>(value) : std::nullopt);
    }
  }
  void TearDown() override {
    for (const auto& [name, value] : saved_) {
      if (value) {
        setenv(name.c_str(), value->c_str(), 1);
      } else {
        unsetenv(name.c_str());
      }
    }
  }
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
  TempFolder temp_{"larkspire-folders"};
};

TEST_F(UserFoldersTest, DataFolderFollowsTheXdgRules) {
  setenv("HOME", "/home/someone", 1);
  setenv("XDG_DATA_HOME", "/data/home", 1);
  EXPECT_EQ(user_data_folder(app::kIdentifier).value(),
            fs::path("/data/home/com.larkspire.desktop"));
  // A relative setting is ignored, as the rules say.
  setenv("XDG_DATA_HOME", "relative/data", 1);
  EXPECT_EQ(user_data_folder(app::kIdentifier).value(),
            fs::path("/home/someone/.local/share/com.larkspire.desktop"));
  unsetenv("XDG_DATA_HOME");
  EXPECT_EQ(user_data_folder(app::kIdentifier).value(),
            fs::path("/home/someone/.local/share/com.larkspire.desktop"));
}

TEST_F(UserFoldersTest, RuntimeFolderIsMadePrivateAndRefusedOtherwise) {
  setenv("XDG_RUNTIME_DIR", temp_.path().c_str(), 1);
  auto folder = private_runtime_folder(app::kIdentifier);
  ASSERT_TRUE(folder) << folder.error();
  EXPECT_EQ(*folder, temp_.path() / "com.larkspire.desktop");
  struct stat info {};
  ASSERT_EQ(stat(folder->c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);

  // Opened up by someone: refused.
  chmod(folder->c_str(), 0755);
  EXPECT_FALSE(private_runtime_folder(app::kIdentifier));
  fs::remove(*folder);
  // A link to elsewhere: refused.
  fs::create_directory(temp_.path() / "elsewhere");
  chmod((temp_.path() / "elsewhere").c_str(), 0700);
  fs::create_directory_symlink(temp_.path() / "elsewhere", *folder);
  EXPECT_FALSE(private_runtime_folder(app::kIdentifier));
}

}  // namespace
}  // namespace larkspire::desktop::gtk
