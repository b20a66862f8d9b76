#pragma once
// One accepted connection as cpp-httplib's Stream: buffered reads, and writes that go straight
// to the socket or, once the handler has sent its own answer, nowhere.

#include <httplib.h>

#include <array>
#include <atomic>
#include <string_view>

#include "support/raw_http_server.hpp"

namespace larkspire::testing {

class SocketStream final : public httplib::Stream, public Connection {
 public:
  // `listening` is the server's listening socket, INVALID_SOCKET once the server stops.
  SocketStream(socket_t fd, const std::atomic<socket_t>& listening)
      : fd_(fd), listening_(listening) {}

  // Waits for the next request on a kept-alive connection; false when it is idle too long,
  // closed, or the server stops.
  bool wait_for_request();
  // Resets the per-request flags.
  void begin_request() { discarding_ = false; }
  // From now on cpp-httplib's own answer is swallowed.
  void discard_writes() { discarding_ = true; }
  bool closing() const { return closing_; }

  // Connection
  bool send(std::string_view bytes) override;
  void close_after_answer() override { closing_ = true; }

  // httplib::Stream
  bool is_readable() const override;
  bool is_writable() const override;
  ssize_t read(char* ptr, size_t size) override;
  ssize_t write(const char* ptr, size_t size) override;
  void get_remote_ip_and_port(std::string& ip, int& port) const override;
  void get_local_ip_and_port(std::string& ip, int& port) const override;
  socket_t socket() const override { return fd_; }

 private:
  // Polls in short slices so that a stopping server is noticed.
  bool wait(short events, int timeout_ms) const;

  socket_t fd_;
  const std::atomic<socket_t>& listening_;
  std::array<char, 4096> buffer_{};
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
  bool discarding_ = false;
  bool closing_ = false;
};

}  // namespace larkspire::testing
