#pragma once
// A program started by a test, ended when let go if it still runs.
// POSIX: lines to its standard input, lines from its standard output, its environment and
// standard error its own or the test's. Win32: its standard output and error read into texts,
// its standard input the test's.

#ifndef _WIN32
#include <sys/types.h>
#endif

#include <filesystem>
#include <optional>
#include <string>
#include <vector>
#ifdef _WIN32
#include <mutex>
#include <thread>
#endif

namespace larkspire::testing {

class ChildProcess {
 public:
#ifdef _WIN32
  using Id = unsigned long;
  // command_line: the program's path in quotes, then its arguments.
  explicit ChildProcess(std::wstring command_line);
#else
  using Id = pid_t;
  // environment: the child's whole environment, "NAME=value" each; none: the test's own.
  // stderr_file: where its standard error goes; empty: the test's own.
  ChildProcess(const std::vector<std::string>& argv,
               const std::optional<std::vector<std::string>>& environment,
               const std::filesystem::path& stderr_file);
#endif
  ~ChildProcess();  // kills what still runs
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  bool started() const;
  Id pid() const;
  // The exit status (POSIX: 128 + signal for a signal), or none when it still runs after the time.
  std::optional<int> wait_exit(int timeout_ms);
  void kill_now();

#ifdef _WIN32
  bool running() const;
  // The texts so far; both are complete once it has ended and wait_output() has returned.
  std::string output();
  std::string error_text();
  void wait_output();
#else
  void send(const std::string& line);  // the newline is added
  // The next line, or none when none came within the time or the output ended.
  std::optional<std::string> read_line(int timeout_ms);
  void close_input();
#endif

 private:
#ifdef _WIN32
  void drain(void* pipe, std::string& into);

  void* process_ = nullptr;
  void* thread_ = nullptr;
  Id id_ = 0;
  std::mutex mutex_;
  std::string out_, err_;
  std::vector<std::thread> readers_;
#else
  pid_t pid_ = -1;
  int in_ = -1;
  int out_ = -1;
  std::string buffer_;
  std::optional<int> status_;
#endif
};

std::string read_text_file(const std::filesystem::path& path);

}  // namespace larkspire::testing
