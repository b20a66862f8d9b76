// The program larkspire-devserver.

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "server_test_support.hpp"

extern char** environ;

namespace larkspire::testing {
namespace {

struct Program {
  pid_t pid = -1;
  int output = -1;  // its standard output
};

Program launch(std::vector<std::string> args) {
  args.insert(args.begin(), LARKSPIRE_DEVSERVER_PATH);
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, pipe_fds[0]);
  Program program;
  if (posix_spawn(&program.pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
    program.pid = -1;
  }
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipe_fds[1]);
  program.output = pipe_fds[0];
  return program;
}

std::string read_line(int fd) {
  std::string line;
  char c;
  while (::read(fd, &c, 1) == 1 && c != '\n') line.push_back(c);
  return line;
}

int exit_status(pid_t pid) {
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

TEST(Devserver, ListensUntilStoppedAndSaysWhere) {
  Program program = launch({"--port", "0"});
  ASSERT_GT(program.pid, 0);
  std::string line = read_line(program.output);
  const std::string lead = "listening on http://127.0.0.1:";
  ASSERT_EQ(line.rfind(lead, 0), 0u) << line;
  int port = std::stoi(line.substr(lead.size()));

  // An empty server registers its first account without invite and lets it sign in.
  ApiClient api(port);
  EXPECT_EQ(api.post("/v1/register", registration_body("first@example.com")).status, 201);
  EXPECT_EQ(api.post("/v1/login", {{"auth_key", b64(Bytes(32, 1))}, {"email", "first@example.com"}})
                .json()["is_admin"],
            true);

  ::kill(program.pid, SIGTERM);
  EXPECT_EQ(exit_status(program.pid), 0);
  ::close(program.output);
}

TEST(Devserver, RefusesBadArguments) {
  for (std::vector<std::string> args : std::vector<std::vector<std::string>>{
           {"--port"}, {"--port", "65536"}, {"--port", "-1"}, {"--port", "80a"}, {"--verbose"}}) {
    SCOPED_TRACE(args.back());
    Program program = launch(args);
    ASSERT_GT(program.pid, 0);
    EXPECT_EQ(exit_status(program.pid), 2);
    ::close(program.output);
  }
}

}  // namespace
}  // namespace larkspire::testing
