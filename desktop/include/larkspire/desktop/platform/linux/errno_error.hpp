#pragma once
// System errors of the Linux layer.

#include "larkspire/desktop/platform/os_error.hpp"

namespace larkspire::desktop::platform::linux_os {

// An OsError for the errno value, with the system's message.
OsError errno_error(int code);

}  // namespace larkspire::desktop::platform::linux_os
