#pragma once
// An operating-system error as "{message} (os error {code})".

#include <cstring>
#include <string>

namespace larkspire::desktop::gtk {

inline std::string errno_text(int code) {
  char buffer[256];
  // The GNU strerror_r returns the message, which may not be in buffer.
  const char* message = strerror_r(code, buffer, sizeof buffer);
  return std::string(message) + " (os error " + std::to_string(code) + ")";
}

}  // namespace larkspire::desktop::gtk
