#include "larkspire/desktop/shell/gtk/single_instance.hpp"

#include <fcntl.h>
#include <glib-unix.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <thread>

namespace larkspire::desktop::gtk {
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr std::string_view kLockName = "instance.lock";
constexpr std::string_view kSocketName = "instance.sock";
constexpr std::size_t kMaxMessage = 1 << 20;
constexpr char kAccepted = 'K';
constexpr std::chrono::milliseconds kRetryPause{50};
constexpr unsigned kReadTimeoutSeconds = 5;

std::optional<sockaddr_un> socket_address(const fs::path& folder) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::string path = (folder / std::string(kSocketName)).string();
  if (path.size() >= sizeof address.sun_path) return std::nullopt;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  return address;
}

int remaining_ms(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

bool wait_for(int fd, short events, Clock::time_point deadline) {
  while (true) {
    pollfd entry{fd, events, 0};
    int ready = poll(&entry, 1, remaining_ms(deadline));
    if (ready > 0) return true;
    if (ready == 0 || errno != EINTR) return false;
  }
}

// A connection to the running instance's socket, or -1 once the deadline has passed.
int connect_until(const sockaddr_un& address, Clock::time_point deadline) {
  while (true) {
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return -1;
    int done = connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    if (done == 0) return fd;
    if (errno == EAGAIN || errno == EINPROGRESS) {
      int error = 0;
      socklen_t size = sizeof error;
      if (wait_for(fd, POLLOUT, deadline) &&
          getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0) {
        return fd;
      }
    }
    close(fd);
    // The holder may still be setting up its socket: try again until the deadline.
    if (remaining_ms(deadline) <= 0) return -1;
    std::this_thread::sleep_for(kRetryPause);
  }
}

bool send_all(int fd, std::string_view bytes, Clock::time_point deadline) {
  while (!bytes.empty()) {
    ssize_t sent = send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(sent));
    } else if (sent < 0 && errno == EINTR) {
      continue;
    } else if (sent < 0 && errno == EAGAIN) {
      if (!wait_for(fd, POLLOUT, deadline)) return false;
    } else {
      return false;
    }
  }
  return true;
}

bool hand_over(const fs::path& folder, const Launch& launch, Clock::time_point deadline) {
  auto address = socket_address(folder);
  if (!address) return false;
  int fd = connect_until(*address, deadline);
  if (fd < 0) return false;
  bool accepted = false;
  if (send_all(fd, launch_message(launch), deadline) && shutdown(fd, SHUT_WR) == 0 &&
      wait_for(fd, POLLIN, deadline)) {
    char answer = 0;
    accepted = recv(fd, &answer, 1, 0) == 1 && answer == kAccepted;
  }
  close(fd);
  return accepted;
}

// One later launch being read on the event loop.
struct Incoming {
  int fd = -1;
  std::string message;
  unsigned read_source = 0;
  unsigned timeout_source = 0;
  std::function<void(Launch)>* on_launch = nullptr;
};

void finish(Incoming* incoming) {
  if (incoming->read_source != 0) g_source_remove(incoming->read_source);
  if (incoming->timeout_source != 0) g_source_remove(incoming->timeout_source);
  close(incoming->fd);
  delete incoming;
}

gboolean on_incoming_readable(gint fd, GIOCondition, gpointer data) {
  auto* incoming = static_cast<Incoming*>(data);
  char buffer[4096];
  while (true) {
    ssize_t got = read(fd, buffer, sizeof buffer);
    if (got > 0) {
      incoming->message.append(buffer, static_cast<std::size_t>(got));
      if (incoming->message.size() > kMaxMessage) break;
      continue;
    }
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && errno == EAGAIN) return G_SOURCE_CONTINUE;
    if (got == 0) {
      Launch launch;
      if (read_launch_message(incoming->message, launch)) {
        char accepted = kAccepted;
        (void)!send(fd, &accepted, 1, MSG_NOSIGNAL | MSG_DONTWAIT);
        auto* on_launch = incoming->on_launch;
        incoming->read_source = 0;
        finish(incoming);
        (*on_launch)(std::move(launch));
        return G_SOURCE_REMOVE;
      }
    }
    break;
  }
  incoming->read_source = 0;
  finish(incoming);
  return G_SOURCE_REMOVE;
}

gboolean on_incoming_timeout(gpointer data) {
  auto* incoming = static_cast<Incoming*>(data);
  incoming->timeout_source = 0;
  finish(incoming);
  return G_SOURCE_REMOVE;
}

bool from_this_user(int fd) {
  ucred peer{};
  socklen_t size = sizeof peer;
  return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.uid == geteuid();
}

gboolean on_listen_readable(gint listen_fd, GIOCondition, gpointer data) {
  auto* on_launch = static_cast<std::function<void(Launch)>*>(data);
  while (true) {
    int fd = accept4(listen_fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      return G_SOURCE_CONTINUE;
    }
    if (!from_this_user(fd)) {
      close(fd);
      continue;
    }
    auto* incoming = new Incoming{fd, {}, 0, 0, on_launch};
    incoming->read_source =
        g_unix_fd_add(fd, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR),
                      on_incoming_readable, incoming);
    incoming->timeout_source =
        g_timeout_add_seconds(kReadTimeoutSeconds, on_incoming_timeout, incoming);
  }
}

}  // namespace

std::string launch_message(const Launch& launch) {
  std::string message = launch.working_directory;
  message.push_back('\0');
  for (const std::string& argument : launch.arguments) {
    message.append(argument);
    message.push_back('\0');
  }
  return message;
}

bool read_launch_message(std::string_view message, Launch& launch) {
  if (message.empty() || message.back() != '\0') return false;
  std::vector<std::string> parts;
  while (!message.empty()) {
    std::size_t end = message.find('\0');
    parts.emplace_back(message.substr(0, end));
    message.remove_prefix(end + 1);
  }
  launch.working_directory = std::move(parts.front());
  launch.arguments.assign(std::make_move_iterator(parts.begin() + 1),
                          std::make_move_iterator(parts.end()));
  return true;
}

SingleInstance::~SingleInstance() {
  if (watch_source_ != 0) g_source_remove(watch_source_);
  if (listen_fd_ >= 0) close(listen_fd_);
  if (lock_fd_ >= 0) close(lock_fd_);
}

GuardRole SingleInstance::take(const fs::path& folder, const Launch& launch,
                               std::chrono::milliseconds budget) {
  Clock::time_point deadline = Clock::now() + budget;
  std::string lock_path = (folder / std::string(kLockName)).string();
  int lock_fd = open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (lock_fd < 0) return GuardRole::kUnguarded;
  if (flock(lock_fd, LOCK_EX | LOCK_NB) != 0) {
    close(lock_fd);
    return hand_over(folder, launch, deadline) ? GuardRole::kHandedOver : GuardRole::kUnguarded;
  }
  lock_fd_ = lock_fd;
  // Holding the lock, any socket file left is a dead instance's.
  auto address = socket_address(folder);
  if (!address) return GuardRole::kRunning;
  unlink(address->sun_path);
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return GuardRole::kRunning;
  if (bind(fd, reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0 ||
      listen(fd, 16) != 0) {
    close(fd);
    return GuardRole::kRunning;  // later launches cannot reach it and go on unguarded
  }
  listen_fd_ = fd;
  return GuardRole::kRunning;
}

void SingleInstance::watch(std::function<void(Launch)> on_launch) {
  if (listen_fd_ < 0 || watch_source_ != 0) return;
  // Lives as long as the process: the watch never ends while it runs.
  auto* callback = new std::function<void(Launch)>(std::move(on_launch));
  watch_source_ = g_unix_fd_add_full(
      G_PRIORITY_DEFAULT, listen_fd_, G_IO_IN, on_listen_readable, callback,
      [](gpointer data) { delete static_cast<std::function<void(Launch)>*>(data); });
}

}  // namespace larkspire::desktop::gtk
