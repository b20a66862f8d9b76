#include "larkspire/desktop/platform/linux/posix_file_system.hpp"

#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace larkspire::desktop::platform::linux {

OsError errno_error(int code) {
  char buffer[256] = {};
  // The GNU strerror_r answers a pointer that need not be the buffer.
  const char* message = strerror_r(code, buffer, sizeof buffer);
  return OsError{static_cast<std::uint32_t>(code), message != nullptr ? message : "unknown error"};
}

OsResult<std::string> PosixFileSystem::temp_folder() {
  const char* folder = std::getenv("TMPDIR");
  if (folder != nullptr && folder[0] != '\0') return std::string(folder);
  return std::string("/tmp");
}

std::optional<std::string> PosixFileSystem::environment(std::string_view name) {
  const char* value = std::getenv(std::string(name).c_str());
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

OsStatus PosixFileSystem::write_file(const std::string& path, std::span<const std::uint8_t> bytes) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return core::fail(errno_error(errno));
  std::size_t written = 0;
  while (written < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      OsError error = errno_error(errno);
      ::close(fd);
      return core::fail(std::move(error));
    }
    written += static_cast<std::size_t>(n);
  }
  if (::close(fd) != 0) return core::fail(errno_error(errno));
  return core::Ok{};
}

OsStatus PosixFileSystem::remove_file(const std::string& path) {
  if (::unlink(path.c_str()) != 0) return core::fail(errno_error(errno));
  return core::Ok{};
}

OsStatus PosixFileSystem::random_bytes(std::span<std::uint8_t> out) {
  std::size_t filled = 0;
  while (filled < out.size()) {
    ssize_t n = ::getrandom(out.data() + filled, out.size() - filled, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return core::fail(errno_error(errno));
    filled += static_cast<std::size_t>(n);
  }
  return core::Ok{};
}

}  // namespace larkspire::desktop::platform::linux
