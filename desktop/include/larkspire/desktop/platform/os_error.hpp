#pragma once
// An operating-system error: its code and the system's message for it.

#include <cstdint>
#include <string>

namespace larkspire::desktop::platform {

struct OsError {
  std::uint32_t code = 0;
  std::string message;  // without a trailing line break
};

// "{message} (os error {code})".
inline std::string os_error_text(const OsError& error) {
  std::string text = error.message;
  text += " (os error ";
  text += std::to_string(error.code);
  text += ')';
  return text;
}

}  // namespace larkspire::desktop::platform
