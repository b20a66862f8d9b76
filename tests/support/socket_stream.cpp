#include "support/socket_stream.hpp"

#include <algorithm>
#include <chrono>
#include <cstring>

#include "support/sockets.hpp"

namespace larkspire::testing {
namespace {

constexpr int kSliceMs = 25;
constexpr int kKeepAliveMs = 5000;
constexpr int kReadTimeoutMs = 5000;
constexpr int kWriteTimeoutMs = 5000;

void address_of(const sockaddr_storage& address, std::string& ip, int& port) {
  char text[INET6_ADDRSTRLEN] = {};
  if (address.ss_family == AF_INET) {
    const auto& v4 = reinterpret_cast<const sockaddr_in&>(address);
    inet_ntop(AF_INET, &v4.sin_addr, text, sizeof text);
    port = ntohs(v4.sin_port);
  } else if (address.ss_family == AF_INET6) {
    const auto& v6 = reinterpret_cast<const sockaddr_in6&>(address);
    inet_ntop(AF_INET6, &v6.sin6_addr, text, sizeof text);
    port = ntohs(v6.sin6_port);
  }
  ip = text;
}

}  // namespace

bool SocketStream::wait(short events, int timeout_ms) const {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (listening_.load() != INVALID_SOCKET) {
    pollfd entry{fd_, events, 0};
    int ready = poll_sockets(&entry, 1, kSliceMs);
    if (ready > 0) return true;  // readable, writable, or closed: the next call tells which
    if (ready < 0 && !retry_after_failure()) return false;
    if (std::chrono::steady_clock::now() >= deadline) return false;
  }
  return false;
}

bool SocketStream::wait_for_request() {
  return begin_ < end_ || wait(POLLIN, kKeepAliveMs);
}

bool SocketStream::is_readable() const {
  return begin_ < end_ || wait(POLLIN, kReadTimeoutMs);
}

bool SocketStream::is_writable() const {
  return discarding_ || wait(POLLOUT, kWriteTimeoutMs);
}

ssize_t SocketStream::read(char* ptr, size_t size) {
  if (begin_ == end_) {
    if (!wait(POLLIN, kReadTimeoutMs)) return -1;
    ssize_t n;
    do {
      n = ::recv(fd_, buffer_.data(), buffer_.size(), 0);
    } while (n < 0 && retry_after_failure());
    if (n <= 0) return n;
    begin_ = 0;
    end_ = static_cast<std::size_t>(n);
  }
  std::size_t count = std::min(size, end_ - begin_);
  std::memcpy(ptr, buffer_.data() + begin_, count);
  begin_ += count;
  return static_cast<ssize_t>(count);
}

bool SocketStream::send(std::string_view bytes) {
  while (!bytes.empty()) {
    if (!wait(POLLOUT, kWriteTimeoutMs)) return false;
    ssize_t n = ::send(fd_, bytes.data(), bytes.size(), kSendFlags);
    if (n < 0) {
      if (retry_after_failure()) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

ssize_t SocketStream::write(const char* ptr, size_t size) {
  if (discarding_) return static_cast<ssize_t>(size);
  return send(std::string_view(ptr, size)) ? static_cast<ssize_t>(size) : -1;
}

void SocketStream::get_remote_ip_and_port(std::string& ip, int& port) const {
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  if (::getpeername(fd_, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
    address_of(address, ip, port);
  }
}

void SocketStream::get_local_ip_and_port(std::string& ip, int& port) const {
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  if (::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
    address_of(address, ip, port);
  }
}

}  // namespace larkspire::testing
