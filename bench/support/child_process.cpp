#include "support/child_process.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <sstream>

#include "support/bench_check.hpp"

extern char** environ;

namespace larkspire::bench {
namespace {

void write_all(int fd, const std::string& text) {
  std::size_t written = 0;
  while (written < text.size()) {
    ssize_t n = ::write(fd, text.data() + written, text.size() - written);
    if (n < 0 && errno == EINTR) continue;
    require(n > 0, "cannot write to a helper program");
    written += static_cast<std::size_t>(n);
  }
}

std::string read_all(int fd) {
  std::string text;
  char buffer[4096];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return text;
    text.append(buffer, static_cast<std::size_t>(n));
  }
}

}  // namespace

ChildRun run_child(const std::string& program, const std::vector<std::string>& arguments,
                   const std::string& input) {
  int to_child[2];
  int from_child[2];
  require(::pipe2(to_child, O_CLOEXEC) == 0 && ::pipe2(from_child, O_CLOEXEC) == 0,
          "cannot make pipes");

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, to_child[0], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, from_child[1], STDOUT_FILENO);

  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);

  pid_t pid = 0;
  int spawned = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(to_child[0]);
  ::close(from_child[1]);
  if (spawned != 0) die("cannot start " + program);

  // A helper that ends early must not kill us through the pipe.
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  struct sigaction previous {};
  ::sigaction(SIGPIPE, &ignore, &previous);
  write_all(to_child[1], input);
  ::close(to_child[1]);
  ::sigaction(SIGPIPE, &previous, nullptr);

  ChildRun run;
  run.output = read_all(from_child[0]);
  ::close(from_child[0]);

  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    require(errno == EINTR, "cannot wait for " + program);
  }
  if (WIFEXITED(status)) run.exit_status = WEXITSTATUS(status);
  return run;
}

long long output_value(const std::string& output, const std::string& name) {
  std::istringstream words(output);
  const std::string prefix = name + "=";
  for (std::string word; words >> word;) {
    if (word.rfind(prefix, 0) == 0) return std::stoll(word.substr(prefix.size()));
  }
  die("a helper program reported no " + name + " in: " + output);
}

}  // namespace larkspire::bench
