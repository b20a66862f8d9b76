#include "larkspire/desktop/platform/linux/xfreerdp_launcher.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <iterator>
#include <thread>

#include "larkspire/desktop/platform/linux/input_feeder.hpp"
#include "larkspire/desktop/platform/linux/posix_file_system.hpp"
#include "larkspire/desktop/platform/linux/utf16_text.hpp"
#include "larkspire/desktop/platform/utf16.hpp"

extern char** environ;

namespace larkspire::desktop::platform::linux {
namespace {

constexpr std::string_view kAddressOption = "/v:";
constexpr std::string_view kWindowsClient = "mstsc.exe";

bool all_digits(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

bool names_windows_client(const std::string& program) {
  std::size_t cut = program.find_last_of("/\\");
  std::string_view name = std::string_view(program).substr(cut == std::string::npos ? 0 : cut + 1);
  if (name.size() != kWindowsClient.size()) return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    char c = name[i] >= 'A' && name[i] <= 'Z' ? static_cast<char>(name[i] - 'A' + 'a') : name[i];
    if (c != kWindowsClient[i]) return false;
  }
  return true;
}

std::u16string ascii_to_utf16(std::string_view text) {
  return {text.begin(), text.end()};
}

std::vector<std::uint8_t> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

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

  OsResult<bool> has_ended() override {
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

}  // namespace

std::vector<std::u16string> credential_targets_for_address(const std::string& address) {
  std::vector<std::string> hosts = {address};
  if (!address.empty() && address.front() == '[') {
    std::size_t close = address.find(']');
    if (close != std::string::npos) {
      std::string bracketed = address.substr(0, close + 1);
      std::string_view rest = std::string_view(address).substr(close + 1);
      if (rest.empty() || (rest.front() == ':' && all_digits(rest.substr(1)))) {
        if (bracketed != address) hosts.push_back(bracketed);
        hosts.push_back(address.substr(1, close - 1));
      }
    }
  } else {
    std::size_t colon = address.rfind(':');
    if (colon != std::string::npos && all_digits(std::string_view(address).substr(colon + 1))) {
      hosts.push_back(address.substr(0, colon));
    }
  }
  std::vector<std::u16string> targets;
  for (const std::string& host : hosts) targets.push_back(u"TERMSRV/" + ascii_to_utf16(host));
  return targets;
}

std::string connection_file_address(const std::vector<std::uint8_t>& file) {
  if (file.size() < 2 || file[0] != 0xFF || file[1] != 0xFE) return {};
  std::string text = utf16le_to_utf8(std::span<const std::uint8_t>(file).subspan(2));
  constexpr std::string_view kKey = "full address:s:";
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string_view line = std::string_view(text).substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.substr(0, kKey.size()) == kKey) return std::string(line.substr(kKey.size()));
    start = end + 1;
  }
  return {};
}

RemoteDesktopCommand XfreerdpLauncher::remote_desktop_command(const std::string& argument) {
  RemoteDesktopCommand command;
  command.arguments.push_back(program_);
  std::string address;
  if (argument.compare(0, kAddressOption.size(), kAddressOption) == 0) {
    address = argument.substr(kAddressOption.size());
    command.arguments.push_back(argument);
  } else {
    // A connection file, which xfreerdp reads itself.
    address = connection_file_address(read_file(argument));
    command.arguments.push_back(argument);
  }
  std::optional<GenericCredential> credential;
  for (const std::u16string& target : credential_targets_for_address(address)) {
    auto found = credentials_.read(target);
    if (found && found->has_value()) {
      credential = std::move(**found);
      break;
    }
  }
  if (credential) {
    std::string user = to_utf8(credential->user_name);
    if (!user.empty()) command.arguments.push_back("/u:" + user);
    std::string password = utf16le_to_utf8(credential->secret);
    std::vector<std::uint8_t>& input = command.standard_input;
    input.reserve(password.size() + 1);
    input.assign(password.begin(), password.end());
    input.push_back('\n');
    core::wipe_bytes(password.data(), password.capacity());
  }
  // The certificate prompt would read the same input: a host's first certificate is trusted and
  // remembered, a changed one refused.
  command.arguments.push_back("/from-stdin:force");
  command.arguments.push_back("/cert:tofu");
  return command;
}

OsResult<std::unique_ptr<ChildProcess>> XfreerdpLauncher::start(const std::string& program,
                                                                const std::string& argument) {
  if (!names_windows_client(program)) return spawn_child(program, {program, argument}, {}, false);
  RemoteDesktopCommand command = remote_desktop_command(argument);
  auto child = spawn_child(program_, command.arguments, std::move(command.standard_input), true);
  if (!child && child.error().code == ENOENT) {
    return core::fail(OsError{ENOENT, "xfreerdp was not found; install the freerdp2-x11 package"});
  }
  return child;
}

OsResult<std::unique_ptr<ChildProcess>> spawn_child(const std::string& program,
                                                    const std::vector<std::string>& arguments,
                                                    core::SecretBytes standard_input,
                                                    bool search_path) {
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

}  // namespace larkspire::desktop::platform::linux
