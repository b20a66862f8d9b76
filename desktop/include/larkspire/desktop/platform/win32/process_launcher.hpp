#pragma once
// Child processes: started from a program path with one argument (CreateProcessW) and asked,
// without waiting, whether they have ended. An interface, so that tests can follow the starts.

#include <memory>
#include <string>

#include "larkspire/core/result.hpp"
#include "larkspire/desktop/platform/os_error.hpp"

namespace larkspire::desktop::platform::win32 {

// A started child process. Destroying it closes its process and main-thread handles; it never
// ends the process.
class ChildProcess {
 public:
  virtual ~ChildProcess() = default;
  // True once the process has ended; never waits.
  virtual core::Result<bool, OsError> has_ended() = 0;
};

class ProcessLauncher {
 public:
  virtual ~ProcessLauncher() = default;
  // Starts the program (UTF-8 path) with the one argument, quoted by the usual command-line
  // rules when it holds blanks. Nothing else is set: no working folder,
  // environment, window or creation options, standard streams not redirected.
  virtual core::Result<std::unique_ptr<ChildProcess>, OsError> start(
      const std::string& program, const std::string& argument) = 0;
};

}  // namespace larkspire::desktop::platform::win32
