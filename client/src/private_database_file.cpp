#include "private_database_file.hpp"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace larkspire::client {

void make_database_file_private(const std::string& path) {
#ifndef _WIN32
  if (path.empty() || path == ":memory:" || path.rfind("file:", 0) == 0) return;
  // O_RDONLY is enough to create the file and to change its mode; O_NONBLOCK keeps a FIFO in
  // the way from blocking the open.
  int fd = ::open(path.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0600);
  if (fd < 0) return;
  struct stat info {};
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && (info.st_mode & 077) != 0) {
    (void)::fchmod(fd, info.st_mode & 07700);
  }
  ::close(fd);
#else
  (void)path;
#endif
}

}  // namespace larkspire::client
