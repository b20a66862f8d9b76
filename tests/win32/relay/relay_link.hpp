#pragma once
// The relay's connection to its driver on 127.0.0.1: one JSON object a line each way. Lines are
// written whole from any thread; those received are handed over one by one, in order, on a
// reading thread of the link's own.

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "support/sockets.hpp"

namespace larkspire::testing::relay {

class RelayLink {
 public:
  // Connects to the port; none when nothing listens there.
  static std::unique_ptr<RelayLink> connect(int port);
  ~RelayLink();
  RelayLink(const RelayLink&) = delete;
  RelayLink& operator=(const RelayLink&) = delete;

  // Reads lines until the driver closes the connection, then calls on_closed. Once.
  void start_reading(std::function<void(nlohmann::json line)> on_line,
                     std::function<void()> on_closed);
  // Any thread; false once the connection is gone.
  bool send(const nlohmann::json& line);

 private:
  explicit RelayLink(SocketHandle socket) : socket_(socket) {}
  void read_lines();

  SocketHandle socket_;
  std::mutex send_mutex_;
  std::thread reader_;
  std::function<void(nlohmann::json)> on_line_;
  std::function<void()> on_closed_;
};

}  // namespace larkspire::testing::relay
