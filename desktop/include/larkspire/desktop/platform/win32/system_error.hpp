#pragma once
// Operating-system errors with the system's own message (FormatMessageW).

#include <cstdint>

#include "larkspire/desktop/platform/os_error.hpp"

namespace larkspire::desktop::platform::win32 {

// The message for the code, its trailing line break removed.
OsError os_error_from_code(std::uint32_t code);

// The calling thread's last error (GetLastError).
OsError last_os_error();

}  // namespace larkspire::desktop::platform::win32
