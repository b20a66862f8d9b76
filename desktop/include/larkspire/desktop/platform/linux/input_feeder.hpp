#pragma once
// Writes a child's standard input from a thread of its own, so that no caller waits for the child
// to read: a password may be larger than a pipe holds.

#include <atomic>
#include <memory>
#include <thread>

#include "larkspire/core/result.hpp"
#include "larkspire/core/secret.hpp"
#include "larkspire/desktop/platform/os_error.hpp"

namespace larkspire::desktop::platform::linux_os {

class InputFeeder {
 public:
  // Takes the pipe's write end over and starts writing the bytes into it. The thread ends once
  // everything is written, the reader has closed its end (EPIPE; the SIGPIPE it raises never
  // reaches the process) or the feeder is destroyed; it then closes the descriptor and wipes the
  // bytes. When no thread can be started the descriptor is closed and the error answered.
  static core::Result<std::unique_ptr<InputFeeder>, OsError> start(int write_end,
                                                                   core::SecretBytes bytes);

  // Stops the writing and waits for the thread, which never blocks for long.
  ~InputFeeder();
  InputFeeder(const InputFeeder&) = delete;
  InputFeeder& operator=(const InputFeeder&) = delete;

 private:
  InputFeeder(int write_end, int wake, core::SecretBytes bytes);
  void run();

  int write_end_;
  int wake_;  // an eventfd, signalled by the destructor
  core::SecretBytes bytes_;
  std::thread thread_;
};

}  // namespace larkspire::desktop::platform::linux_os
