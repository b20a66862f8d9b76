#include "client/loopback_server.hpp"

#include <cstdlib>

#include "larkspire/core/unicode.hpp"
#include "support/sockets.hpp"

namespace larkspire::testing {

namespace {

// Waits up to 50 ms for the descriptor to be readable.
bool readable(SocketHandle fd) {
  pollfd entry{fd, POLLIN, 0};
  return poll_sockets(&entry, 1, 50) > 0;
}

bool read_more(SocketHandle fd, std::string& buffer, const std::atomic<bool>& stop) {
  while (!stop) {
    if (!readable(fd)) continue;
    char chunk[4096];
    ssize_t n = recv(fd, chunk, sizeof chunk, 0);
    if (n <= 0) return false;
    buffer.append(chunk, static_cast<std::size_t>(n));
    return true;
  }
  return false;
}

std::optional<ReceivedRequest> parse_head(std::string_view head) {
  ReceivedRequest request;
  auto line_end = head.find("\r\n");
  std::string_view line = head.substr(0, line_end);
  auto first = line.find(' ');
  auto second = line.find(' ', first + 1);
  if (first == std::string_view::npos || second == std::string_view::npos) return std::nullopt;
  request.method = line.substr(0, first);
  request.target = line.substr(first + 1, second - first - 1);
  std::size_t pos = line_end + 2;
  while (pos < head.size()) {
    auto end = head.find("\r\n", pos);
    if (end == std::string_view::npos) end = head.size();
    std::string_view header = head.substr(pos, end - pos);
    pos = end + 2;
    auto colon = header.find(':');
    if (colon == std::string_view::npos) continue;
    std::string_view value = header.substr(colon + 1);
    while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
    request.headers.emplace_back(std::string(header.substr(0, colon)), std::string(value));
  }
  return request;
}

bool send_all(SocketHandle fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = send(fd, bytes.data(), bytes.size(), kSendFlags);
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

}  // namespace

std::optional<std::string> ReceivedRequest::header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (core::to_lower_ascii(key) == core::to_lower_ascii(name)) {
      return value;
    }
  }
  return std::nullopt;
}

LoopbackServer::LoopbackServer(Handler handler) : handler_(std::move(handler)) {
  start_sockets();
  listen_fd_ = socket(AF_INET, SOCK_STREAM, 0);
  int yes = 1;
  setsockopt(listen_fd_, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*>(&yes), sizeof yes);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;
  if (bind(listen_fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(listen_fd_, 16) != 0) {
    std::abort();
  }
  socklen_t size = sizeof address;
  getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&address), &size);
  port_ = ntohs(address.sin_port);
  thread_ = std::thread([this] { serve(); });
}

LoopbackServer::~LoopbackServer() {
  stop_ = true;
  thread_.join();
  close_socket(listen_fd_);
}

std::string LoopbackServer::url(std::string_view path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

std::vector<ReceivedRequest> LoopbackServer::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

void LoopbackServer::serve() {
  while (!stop_) {
    if (!readable(listen_fd_)) continue;
    SocketHandle fd = accept(listen_fd_, nullptr, nullptr);
    if (fd == kNoSocket) continue;
    serve_connection(fd);
    close_socket(fd);
  }
}

void LoopbackServer::serve_connection(SocketHandle fd) {
  std::string buffer;
  std::size_t head_end;
  while ((head_end = buffer.find("\r\n\r\n")) == std::string::npos) {
    if (!read_more(fd, buffer, stop_)) return;
  }
  auto request = parse_head(std::string_view(buffer).substr(0, head_end));
  if (!request) return;
  std::size_t length = 0;
  if (auto value = request->header("content-length")) length = std::stoul(*value);
  std::size_t body_start = head_end + 4;
  while (buffer.size() < body_start + length) {
    if (!read_more(fd, buffer, stop_)) return;
  }
  request->body = buffer.substr(body_start, length);
  {
    std::lock_guard lock(mutex_);
    requests_.push_back(*request);
  }
  Reply reply = handler_(*request);
  if (!send_all(fd, reply.first)) return;
  if (!reply.rest.empty() || reply.pause.count() > 0) {
    // In slices, so that a stopping server does not wait out the pause.
    const auto until = std::chrono::steady_clock::now() + reply.pause;
    while (!stop_ && std::chrono::steady_clock::now() < until) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (!send_all(fd, reply.rest)) return;
  }
  if (!reply.repeated.empty()) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!stop_ && std::chrono::steady_clock::now() < until) {
      if (!send_all(fd, reply.repeated)) return;
    }
  }
  shutdown(fd, kShutWrite);
  // Let the client read everything before the socket goes away.
  char drain[256];
  while (readable(fd) && recv(fd, drain, sizeof drain, 0) > 0) {
  }
}

std::string http_answer(unsigned status, std::string_view body,
                        const std::vector<std::string>& extra_headers) {
  std::string out = "HTTP/1.1 " + std::to_string(status) + " Status\r\n";
  out += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  out += "Connection: close\r\n";
  for (const auto& header : extra_headers) out += header + "\r\n";
  out += "\r\n";
  out += body;
  return out;
}

}  // namespace larkspire::testing
