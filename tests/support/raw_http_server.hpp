#pragma once
// An HTTP/1.1 listener on 127.0.0.1 built on cpp-httplib's request parsing, whose handler
// writes every answer's bytes to the socket itself: cpp-httplib would add headers of its own
// and cannot truncate an answer or drop a connection.

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "larkspire/core/result.hpp"
#include "support/server_records.hpp"

namespace larkspire::testing {

// The connection a request arrived on, as its handler sees it.
class Connection {
 public:
  virtual ~Connection() = default;
  // Writes all the bytes, or fails.
  virtual bool send(std::string_view bytes) = 0;
  // Ends the connection once the current request has been handled.
  virtual void close_after_answer() = 0;
};

class RawHttpServer {
 public:
  // Handles one parsed request; it must write the whole answer (or nothing, to drop it).
  using Handler = std::function<void(LoggedRequest request, Connection& connection)>;
  // Sees the requests that the HTTP layer refuses itself (unparsable request line, unknown
  // method, oversized body) with the status it answered.
  using RefusalObserver = std::function<void(LoggedRequest request)>;

  RawHttpServer(Handler handler, RefusalObserver refused);
  ~RawHttpServer();
  RawHttpServer(const RawHttpServer&) = delete;
  RawHttpServer& operator=(const RawHttpServer&) = delete;

  // Listens on 127.0.0.1:port (0: any free port) and answers the port once it accepts.
  core::Result<int, std::string> start(int port);
  void stop();

 private:
  class Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace larkspire::testing
