#pragma once
// How long the user's session has had no keyboard or mouse input.

#include <cstdint>
#include <optional>

namespace larkspire::desktop::platform::win32 {

// GetTickCount minus the tick of the last input event (GetLastInputInfo), as a wrapping 32-bit
// difference; none when GetLastInputInfo fails.
std::optional<std::uint32_t> idle_milliseconds();

}  // namespace larkspire::desktop::platform::win32
