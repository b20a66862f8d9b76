#include "relay/relay_link.hpp"

#include <string_view>

namespace larkspire::testing::relay {

std::unique_ptr<RelayLink> RelayLink::connect(int port) {
  start_sockets();
  SocketHandle socket = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (socket == kNoSocket) return nullptr;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<u_short>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
    close_socket(socket);
    return nullptr;
  }
  // Each line is one step of the page's: none waits for more to be written.
  BOOL no_delay = TRUE;
  setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&no_delay),
             sizeof(no_delay));
  return std::unique_ptr<RelayLink>(new RelayLink(socket));
}

RelayLink::~RelayLink() {
  shutdown(socket_, kShutBoth);
  if (reader_.joinable()) reader_.join();
  close_socket(socket_);
}

void RelayLink::start_reading(std::function<void(nlohmann::json line)> on_line,
                              std::function<void()> on_closed) {
  on_line_ = std::move(on_line);
  on_closed_ = std::move(on_closed);
  reader_ = std::thread([this] { read_lines(); });
}

bool RelayLink::send(const nlohmann::json& line) {
  std::string text = line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  text += '\n';
  std::lock_guard lock(send_mutex_);
  std::string_view rest = text;
  while (!rest.empty()) {
    const int sent = ::send(socket_, rest.data(), static_cast<int>(rest.size()), kSendFlags);
    if (sent <= 0) return false;
    rest.remove_prefix(static_cast<std::size_t>(sent));
  }
  return true;
}

void RelayLink::read_lines() {
  std::string pending;
  char buffer[65536];
  for (;;) {
    const int received = ::recv(socket_, buffer, sizeof(buffer), 0);
    if (received <= 0) break;
    pending.append(buffer, static_cast<std::size_t>(received));
    std::size_t end;
    while ((end = pending.find('\n')) != std::string::npos) {
      nlohmann::json line = nlohmann::json::parse(pending.substr(0, end), nullptr, false);
      pending.erase(0, end + 1);
      if (!line.is_discarded()) on_line_(std::move(line));
    }
  }
  on_closed_();
}

}  // namespace larkspire::testing::relay
