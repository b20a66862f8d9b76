#include "desktop/pagehost_process.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

namespace larkspire::testing {

PageHostProcess::PageHostProcess(const std::vector<std::string>& args) {
  int to_child[2];
  int from_child[2];
  if (pipe2(to_child, O_CLOEXEC) != 0 || pipe2(from_child, O_CLOEXEC) != 0) return;
  std::vector<std::string> argv_text = {LARKSPIRE_PAGEHOST_PATH};
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& arg : argv_text) argv.push_back(arg.data());
  argv.push_back(nullptr);
  pid_ = fork();
  if (pid_ == 0) {
    dup2(to_child[0], STDIN_FILENO);
    dup2(from_child[1], STDOUT_FILENO);
    execv(argv[0], argv.data());
    _exit(127);
  }
  close(to_child[0]);
  close(from_child[1]);
  in_ = to_child[1];
  out_ = from_child[0];
  signal(SIGPIPE, SIG_IGN);  // a host that died shows as a failed read, not a dead test
}

PageHostProcess::~PageHostProcess() {
  close_input();
  if (out_ >= 0) close(out_);
  if (pid_ > 0 && !reaped_) wait_exit(10000);
}

void PageHostProcess::send(const std::string& line) {
  const std::string text = line + "\n";
  std::size_t written = 0;
  while (in_ >= 0 && written < text.size()) {
    ssize_t n = write(in_, text.data() + written, text.size() - written);
    if (n <= 0) return;
    written += static_cast<std::size_t>(n);
  }
}

std::optional<std::string> PageHostProcess::read_line(int timeout_ms) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    if (auto end = buffer_.find('\n'); end != std::string::npos) {
      std::string line = buffer_.substr(0, end);
      buffer_.erase(0, end + 1);
      return line;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (out_ < 0 || left.count() <= 0) return std::nullopt;
    pollfd ready{out_, POLLIN, 0};
    if (poll(&ready, 1, static_cast<int>(left.count())) <= 0) return std::nullopt;
    char chunk[4096];
    ssize_t n = read(out_, chunk, sizeof chunk);
    if (n <= 0) return std::nullopt;
    buffer_.append(chunk, static_cast<std::size_t>(n));
  }
}

void PageHostProcess::close_input() {
  if (in_ >= 0) close(in_);
  in_ = -1;
}

std::optional<int> PageHostProcess::wait_exit(int timeout_ms) {
  if (pid_ <= 0) return std::nullopt;
  for (int waited = 0; waited <= timeout_ms; waited += 10) {
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      reaped_ = true;
      return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  kill(pid_, SIGKILL);
  waitpid(pid_, nullptr, 0);
  reaped_ = true;
  return std::nullopt;
}

nlohmann::json PageHostProcess::request(const char* kind, const std::string& name,
                                        const nlohmann::json& args) {
  const int id = ++next_id_;
  send(nlohmann::json{{"id", id}, {kind, name}, {"args", args}}.dump());
  auto line = read_line();
  if (!line) {
    ADD_FAILURE() << name << ": no answer";
    return nullptr;
  }
  nlohmann::json reply = nlohmann::json::parse(*line);
  EXPECT_EQ(reply["id"], id) << *line;
  return reply;
}

nlohmann::json PageHostProcess::value(const std::string& name, const nlohmann::json& args) {
  nlohmann::json reply = call(name, args);
  EXPECT_TRUE(reply.value("ok", false)) << name << ": " << reply;
  return reply["value"];
}

nlohmann::json PageHostProcess::control(const std::string& name, const nlohmann::json& args) {
  nlohmann::json reply = request("control", name, args);
  EXPECT_TRUE(reply.value("ok", false)) << name << ": " << reply;
  return reply["value"];
}

}  // namespace larkspire::testing
