#include "larkspire/desktop/platform/linux/errno_error.hpp"

#include <cstring>

namespace larkspire::desktop::platform::linux_os {

OsError errno_error(int code) {
  char buffer[256] = {};
  // The GNU strerror_r answers a pointer that need not be the buffer.
  const char* message = strerror_r(code, buffer, sizeof buffer);
  return OsError{static_cast<std::uint32_t>(code), message != nullptr ? message : "unknown error"};
}

}  // namespace larkspire::desktop::platform::linux_os
