#include "larkspire/desktop/platform/linux/input_feeder.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <system_error>

#include "larkspire/desktop/platform/linux/errno_error.hpp"

namespace larkspire::desktop::platform::linux_os {

core::Result<std::unique_ptr<InputFeeder>, OsError> InputFeeder::start(int write_end,
                                                                       core::SecretBytes bytes) {
  // Non-blocking, so that the thread waits in poll only, where the destructor can wake it.
  const int flags = ::fcntl(write_end, F_GETFL);
  if (flags < 0 || ::fcntl(write_end, F_SETFL, flags | O_NONBLOCK) != 0) {
    OsError error = errno_error(errno);
    ::close(write_end);
    return core::fail(std::move(error));
  }
  const int wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (wake < 0) {
    OsError error = errno_error(errno);
    ::close(write_end);
    return core::fail(std::move(error));
  }
  std::unique_ptr<InputFeeder> feeder(new InputFeeder(write_end, wake, std::move(bytes)));
  try {
    feeder->thread_ = std::thread([raw = feeder.get()] { raw->run(); });
  } catch (const std::system_error& failure) {
    // The destructor closes both descriptors.
    return core::fail(errno_error(failure.code().value()));
  }
  return feeder;
}

InputFeeder::InputFeeder(int write_end, int wake, core::SecretBytes bytes)
    : write_end_(write_end), wake_(wake), bytes_(std::move(bytes)) {}

InputFeeder::~InputFeeder() {
  if (thread_.joinable()) {
    const std::uint64_t one = 1;
    (void)!::write(wake_, &one, sizeof one);
    thread_.join();
  } else {
    ::close(write_end_);
    core::wipe_vector(bytes_);
  }
  ::close(wake_);
}

void InputFeeder::run() {
  // A write after the reader has gone raises SIGPIPE at this thread: blocked here, it stays
  // pending and is taken back below instead of ending the process.
  sigset_t pipe_signal;
  sigemptyset(&pipe_signal);
  sigaddset(&pipe_signal, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe_signal, nullptr);

  std::size_t written = 0;
  while (written < bytes_.size()) {
    pollfd watched[2] = {{write_end_, POLLOUT, 0}, {wake_, POLLIN, 0}};
    if (::poll(watched, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (watched[1].revents != 0) break;  // the feeder goes
    const ssize_t n = ::write(write_end_, bytes_.data() + written, bytes_.size() - written);
    if (n >= 0) {
      written += static_cast<std::size_t>(n);
      continue;
    }
    if (errno == EINTR || errno == EAGAIN) continue;
    if (errno == EPIPE) {
      const timespec now{};
      (void)sigtimedwait(&pipe_signal, nullptr, &now);
    }
    break;
  }
  ::close(write_end_);
  core::wipe_vector(bytes_);
}

}  // namespace larkspire::desktop::platform::linux_os
