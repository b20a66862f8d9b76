#include "larkspire/desktop/platform/linux/xfreerdp_launcher.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

#include "larkspire/desktop/platform/linux/errno_error.hpp"
#include "larkspire/desktop/platform/linux/input_feeder.hpp"

extern char** environ;

namespace larkspire::desktop::platform::linux_os {
namespace {

// A started child, reaped by has_ended once it is over, or by a thread of its own when it is let
// go before then. Letting it go also stops what still feeds its input.
class PosixChild final : public ChildProcess {
 public:
  PosixChild(pid_t pid, std::unique_ptr<InputFeeder> feeder)
      : pid_(pid), feeder_(std::move(feeder)) {}
  ~PosixChild() override {
    feeder_.reset();
    if (reaped_) return;
    pid_t pid = pid_;
    try {
      std::thread([pid] {
        while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
      }).detach();
    } catch (...) {
      // Without a thread the child stays a zombie until we end; nothing else is lost.
    }
  }

  core::Result<bool, OsError> has_ended() override {
    if (reaped_) return true;
    int status = 0;
    pid_t result = ::waitpid(pid_, &status, WNOHANG);
    if (result < 0) return core::fail(errno_error(errno));
    if (result == 0) return false;
    reaped_ = true;
    return true;
  }

 private:
  pid_t pid_;
  std::unique_ptr<InputFeeder> feeder_;
  bool reaped_ = false;
};

// xfreerdp with its command, started once.
class XfreerdpClient final : public RemoteDesktopClient {
 public:
  explicit XfreerdpClient(RemoteDesktopCommand command) : command_(std::move(command)) {}

  core::Result<core::Ok, OsError> start() override {
    auto child = spawn_child(command_.arguments.front(), command_.arguments,
                             std::move(command_.standard_input), true);
    if (!child) {
      if (child.error().code == ENOENT) {
        return core::fail(
            OsError{ENOENT, "xfreerdp was not found; install the freerdp2-x11 package"});
      }
      return core::fail(child.error());
    }
    child_ = std::move(*child);
    return core::Ok{};
  }

  core::Result<bool, OsError> has_ended() override {
    if (!child_) return true;
    return child_->has_ended();
  }

  // xfreerdp is given nothing to read but its input.
  void remove_files() override {}

 private:
  RemoteDesktopCommand command_;
  std::unique_ptr<ChildProcess> child_;
};

}  // namespace

RemoteDesktopCommand XfreerdpLauncher::remote_desktop_command(const RdpConnection& connection,
                                                              std::string_view password) const {
  RemoteDesktopCommand command;
  command.arguments = {program_, "/v:" + connection.address};
  // Given alone, the gateway is reached with the session's own credential.
  if (connection.gateway) command.arguments.push_back("/g:" + *connection.gateway);
  if (!connection.user_name.empty()) command.arguments.push_back("/u:" + connection.user_name);
  std::vector<std::uint8_t>& input = command.standard_input;
  input.reserve(password.size() + 1);  // no reallocation leaves a copy behind
  input.assign(password.begin(), password.end());
  input.push_back('\n');
  // The certificate prompt would read the same input: a host's first certificate is trusted and
  // remembered, a changed one refused.
  command.arguments.push_back("/from-stdin:force");
  command.arguments.push_back("/cert:tofu");
  return command;
}

core::Result<std::unique_ptr<RemoteDesktopClient>, std::string> XfreerdpLauncher::prepare(
    const RdpConnection& connection, std::string_view password) {
  return std::unique_ptr<RemoteDesktopClient>(
      std::make_unique<XfreerdpClient>(remote_desktop_command(connection, password)));
}

core::Result<std::unique_ptr<ChildProcess>, OsError> spawn_child(
    const std::string& program, const std::vector<std::string>& arguments,
    core::SecretBytes standard_input, bool search_path) {
  int pipe_fds[2];
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0) return core::fail(errno_error(errno));
  // The input may not fit into the pipe: it is fed while the child runs, by a thread of its own.
  std::unique_ptr<InputFeeder> feeder;
  if (standard_input.empty()) {
    ::close(pipe_fds[1]);
  } else {
    auto started = InputFeeder::start(pipe_fds[1], std::move(standard_input));
    if (!started) {
      ::close(pipe_fds[0]);
      return core::fail(started.error());
    }
    feeder = std::move(*started);
  }

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[0], STDIN_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
  // The child starts with no blocked signals and default handlers, whatever our threads set.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &all);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  std::vector<char*> argv;
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  int rc = search_path
               ? posix_spawnp(&pid, program.c_str(), &actions, &attributes, argv.data(), environ)
               : posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  ::close(pipe_fds[0]);
  if (rc != 0) return core::fail(errno_error(rc));  // the feeder stops with nobody to read
  return std::unique_ptr<ChildProcess>(std::make_unique<PosixChild>(pid, std::move(feeder)));
}

}  // namespace larkspire::desktop::platform::linux_os
