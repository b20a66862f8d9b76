#pragma once
// One running instance per user: a lock file held by the running instance and a local socket on
// which it takes the working directory and arguments of every later launch. Both live in the
// private runtime folder and are opened close-on-exec, so no child process can hold them.

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace larkspire::desktop::gtk {

struct Launch {
  std::string working_directory;
  std::vector<std::string> arguments;
};

enum class GuardRole {
  kRunning,     // this launch holds the guard and is the running instance
  kHandedOver,  // the running instance took this launch: it ends with status 0
  kUnguarded,   // the guard is held but its holder could not be reached: go on without it
};

class SingleInstance {
 public:
  static constexpr std::chrono::milliseconds kConnectBudget{3000};

  SingleInstance() = default;
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;
  ~SingleInstance();

  // Takes the guard in folder, or hands this launch to its holder, trying for at most budget.
  GuardRole take(const std::filesystem::path& folder, const Launch& launch,
                 std::chrono::milliseconds budget = kConnectBudget);

  // While running: every later launch reaches on_launch on the GTK event loop. Call on the
  // event-loop thread.
  void watch(std::function<void(Launch)> on_launch);

 private:
  int lock_fd_ = -1;
  int listen_fd_ = -1;
  unsigned watch_source_ = 0;
};

// The message a launch sends: the working directory and each argument, each ended by a zero
// byte; and its reading (none for a message without a working directory).
std::string launch_message(const Launch& launch);
bool read_launch_message(std::string_view message, Launch& launch);

}  // namespace larkspire::desktop::gtk
