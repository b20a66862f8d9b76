#pragma once
// A program started with one argument (CreateProcessW) and asked, without waiting, whether it
// has ended.

#include <memory>
#include <string>
#include <string_view>

#include "larkspire/core/result.hpp"
#include "larkspire/desktop/platform/os_error.hpp"

namespace larkspire::desktop::platform::win32 {

enum class ProcessState { kRunning, kEnded, kUnknown };

class ChildProcess {
 public:
  ChildProcess(void* process, void* thread) : process_(process), thread_(thread) {}
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  // Closes the process and main-thread handles; the program itself runs on.
  ~ChildProcess();

  // WaitForSingleObject with no wait; kUnknown when the question itself failed.
  ProcessState poll() const;

 private:
  void* process_;
  void* thread_;
};

// The command line: the program and the argument, each quoted by the rules that
// CommandLineToArgvW reads back when it holds blanks or quotes.
std::wstring command_line(std::wstring_view program, std::wstring_view argument);

// Starts the program with nothing else set: no working folder, environment, window or creation
// options, standard streams not redirected.
core::Result<std::unique_ptr<ChildProcess>, OsError> start_process(std::string_view program,
                                                                   std::string_view argument);

}  // namespace larkspire::desktop::platform::win32
