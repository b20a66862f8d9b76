#pragma once
// A one-connection-at-a-time HTTP server on 127.0.0.1 for transport tests: it records every
// request and writes whatever raw bytes the handler returns, then closes the connection.

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "support/sockets.hpp"

namespace larkspire::testing {

struct ReceivedRequest {
  std::string method;
  std::string target;  // as written on the request line (absolute form through a proxy)
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;

  std::optional<std::string> header(std::string_view name) const;  // any letter case
};

// Raw answer bytes; `rest` follows after `pause`, for answers that stall midway.
struct Reply {
  Reply(std::string bytes) : first(std::move(bytes)) {}
  Reply(std::string first, std::chrono::milliseconds pause, std::string rest)
      : first(std::move(first)), pause(pause), rest(std::move(rest)) {}
  // `first`, then `repeated` over and over until the client hangs up (for at most 30 s).
  static Reply endless(std::string first, std::string repeated) {
    Reply reply(std::move(first));
    reply.repeated = std::move(repeated);
    return reply;
  }

  std::string first;
  std::chrono::milliseconds pause{0};
  std::string rest;
  std::string repeated;
};

class LoopbackServer {
 public:
  // The connection is closed after the reply is written.
  using Handler = std::function<Reply(const ReceivedRequest&)>;

  explicit LoopbackServer(Handler handler);
  ~LoopbackServer();
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  int port() const { return port_; }
  std::string url(std::string_view path = "") const;
  std::vector<ReceivedRequest> requests() const;

 private:
  void serve();
  void serve_connection(SocketHandle fd);

  Handler handler_;
  SocketHandle listen_fd_ = kNoSocket;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  mutable std::mutex mutex_;
  std::vector<ReceivedRequest> requests_;
  std::thread thread_;
};

// "HTTP/1.1 {status} Status" with Content-Length, "Connection: close", the extra header lines
// ("Name: value") and the body.
std::string http_answer(unsigned status, std::string_view body,
                        const std::vector<std::string>& extra_headers = {});

}  // namespace larkspire::testing
