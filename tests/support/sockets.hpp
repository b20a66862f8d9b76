#pragma once
// The few socket calls of the test servers under one set of names: BSD sockets on Linux,
// Winsock on Windows.

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace larkspire::testing {

#ifdef _WIN32
using SocketHandle = SOCKET;
inline constexpr SocketHandle kNoSocket = INVALID_SOCKET;
// Winsock raises no signal on a closed peer.
inline constexpr int kSendFlags = 0;
inline constexpr int kShutWrite = SD_SEND;
inline constexpr int kShutBoth = SD_BOTH;

// Winsock works only after WSAStartup; once per process is enough.
inline void start_sockets() {
  static const bool started = [] {
    WSADATA data;
    return WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  (void)started;
}
inline int poll_sockets(pollfd* entries, unsigned count, int timeout_ms) {
  return WSAPoll(entries, count, timeout_ms);
}
inline void close_socket(SocketHandle socket) {
  closesocket(socket);
}
inline void set_nonblocking(SocketHandle socket) {
  u_long on = 1;
  ioctlsocket(socket, FIONBIO, &on);
}
// Whether the last call failed only for a reason worth trying again (no EINTR on Windows).
inline bool retry_after_failure() {
  return WSAGetLastError() == WSAEWOULDBLOCK;
}
#else
using SocketHandle = int;
inline constexpr SocketHandle kNoSocket = -1;
inline constexpr int kSendFlags = MSG_NOSIGNAL;
inline constexpr int kShutWrite = SHUT_WR;
inline constexpr int kShutBoth = SHUT_RDWR;

inline void start_sockets() {}
inline int poll_sockets(pollfd* entries, unsigned count, int timeout_ms) {
  return ::poll(entries, count, timeout_ms);
}
inline void close_socket(SocketHandle socket) {
  ::close(socket);
}
inline void set_nonblocking(SocketHandle socket) {
  ::fcntl(socket, F_SETFL, ::fcntl(socket, F_GETFL) | O_NONBLOCK);
}
inline bool retry_after_failure() {
  return errno == EINTR || errno == EAGAIN;
}
#endif

}  // namespace larkspire::testing
