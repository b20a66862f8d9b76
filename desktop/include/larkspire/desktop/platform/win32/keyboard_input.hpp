#pragma once
// Keystrokes injected with SendInput, and the modifier state read with GetAsyncKeyState.

#include <cstdint>

namespace larkspire::desktop::platform::win32 {

// One SendInput call with a key-down and a key-up record of the virtual key, without scan code
// or extended-key flag. False when the system inserted fewer than the two events.
bool send_key_press(std::uint16_t virtual_key);

// One SendInput call with a Unicode key-down and key-up record of the UTF-16 unit.
bool send_unicode_press(std::uint16_t unit);

// Whether the key is down now: the highest bit of GetAsyncKeyState.
bool key_is_down(int virtual_key);

}  // namespace larkspire::desktop::platform::win32
