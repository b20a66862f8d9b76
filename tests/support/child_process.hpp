#pragma once
// A program started by a test: lines to its standard input, lines from its standard output, its
// environment and standard error its own or the test's.

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace larkspire::testing {

class ChildProcess {
 public:
  // environment: the child's whole environment, "NAME=value" each; none: the test's own.
  // stderr_file: where its standard error goes; empty: the test's own.
  ChildProcess(const std::vector<std::string>& argv,
               const std::optional<std::vector<std::string>>& environment,
               const std::filesystem::path& stderr_file);
  ~ChildProcess();  // kills what still runs
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  bool started() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }
  void send(const std::string& line);  // the newline is added
  // The next line, or none when none came within the time or the output ended.
  std::optional<std::string> read_line(int timeout_ms);
  void close_input();
  // The exit status (128 + signal for a signal), or none when it still runs after the time.
  std::optional<int> wait_exit(int timeout_ms);
  void kill_now();

 private:
  pid_t pid_ = -1;
  int in_ = -1;
  int out_ = -1;
  std::string buffer_;
  std::optional<int> status_;
};

std::string read_text_file(const std::filesystem::path& path);

}  // namespace larkspire::testing
