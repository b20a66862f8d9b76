#include "client/loopback_server.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace larkspire::testing {

namespace {

// Waits until the descriptor is readable (true), the time is up or the server stops (false);
// a negative time waits without end.
bool readable(int fd, int stop_fd, int timeout_ms = -1) {
  pollfd entries[] = {{fd, POLLIN, 0}, {stop_fd, POLLIN, 0}};
  int ready = 0;
  do {
    ready = poll(entries, 2, timeout_ms);
  } while (ready < 0 && errno == EINTR);
  if (ready <= 0) return false;
  return (entries[1].revents & POLLIN) == 0 && entries[0].revents != 0;
}

bool read_more(int fd, std::string& buffer, int stop_fd) {
  if (!readable(fd, stop_fd)) return false;
  char chunk[4096];
  ssize_t n = recv(fd, chunk, sizeof chunk, 0);
  if (n <= 0) return false;
  buffer.append(chunk, static_cast<std::size_t>(n));
  return true;
}

// True once the server has been asked to stop.
bool stopping(int stop_fd) {
  pollfd entry{stop_fd, POLLIN, 0};
  return poll(&entry, 1, 0) > 0;
}

// Sleeps for the pause; false when the server stops first.
bool pause_unless_stopped(std::chrono::milliseconds pause, int stop_fd) {
  auto deadline = std::chrono::steady_clock::now() + pause;
  while (true) {
    auto left =
        std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return true;
    pollfd entry{stop_fd, POLLIN, 0};
    if (poll(&entry, 1, static_cast<int>(left.count())) > 0) return false;
  }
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

bool send_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

}  // namespace

std::optional<std::string> ReceivedRequest::header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (key.size() == name.size() && strncasecmp(key.data(), name.data(), key.size()) == 0) {
      return value;
    }
  }
  return std::nullopt;
}

LoopbackServer::LoopbackServer(Handler handler) : handler_(std::move(handler)) {
  listen_fd_ = socket(AF_INET, SOCK_STREAM, 0);
  int yes = 1;
  setsockopt(listen_fd_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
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
  if (pipe(stop_pipe_) != 0) std::abort();
  thread_ = std::thread([this] { serve(); });
}

LoopbackServer::~LoopbackServer() {
  // Wakes every wait of the serving thread at once.
  (void)!write(stop_pipe_[1], "x", 1);
  thread_.join();
  close(listen_fd_);
  close(stop_pipe_[0]);
  close(stop_pipe_[1]);
}

std::string LoopbackServer::url(std::string_view path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

std::vector<ReceivedRequest> LoopbackServer::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

void LoopbackServer::serve() {
  while (readable(listen_fd_, stop_pipe_[0])) {
    int fd = accept(listen_fd_, nullptr, nullptr);
    if (fd < 0) continue;
    serve_connection(fd);
    close(fd);
  }
}

void LoopbackServer::serve_connection(int fd) {
  std::string buffer;
  std::size_t head_end;
  while ((head_end = buffer.find("\r\n\r\n")) == std::string::npos) {
    if (!read_more(fd, buffer, stop_pipe_[0])) return;
  }
  auto request = parse_head(std::string_view(buffer).substr(0, head_end));
  if (!request) return;
  std::size_t length = 0;
  if (auto value = request->header("content-length")) length = std::stoul(*value);
  std::size_t body_start = head_end + 4;
  while (buffer.size() < body_start + length) {
    if (!read_more(fd, buffer, stop_pipe_[0])) return;
  }
  request->body = buffer.substr(body_start, length);
  {
    std::lock_guard lock(mutex_);
    requests_.push_back(*request);
  }
  Reply reply = handler_(*request);
  if (!send_all(fd, reply.first)) return;
  if (!reply.rest.empty() || reply.pause.count() > 0) {
    if (!pause_unless_stopped(reply.pause, stop_pipe_[0])) return;
    if (!send_all(fd, reply.rest)) return;
  }
  if (!reply.repeated.empty()) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!stopping(stop_pipe_[0]) && std::chrono::steady_clock::now() < until) {
      if (!send_all(fd, reply.repeated)) return;
    }
  }
  shutdown(fd, SHUT_WR);
  // Let the client read everything before the socket goes away.
  char drain[256];
  while (readable(fd, stop_pipe_[0], 50) && recv(fd, drain, sizeof drain, 0) > 0) {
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
