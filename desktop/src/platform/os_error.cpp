#include "larkspire/desktop/platform/os_error.hpp"

namespace larkspire::desktop::platform {

std::string os_error_text(const OsError& error) {
  return error.message + " (os error " + std::to_string(error.code) + ")";
}

}  // namespace larkspire::desktop::platform
