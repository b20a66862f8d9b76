#pragma once
// The Win32 calls that typing makes, behind an interface so that tests can record them.

#include <cstdint>
#include <span>

#include "larkspire/desktop/platform/win32/virtual_keys.hpp"
#include "larkspire/desktop/platform/window_system.hpp"

namespace larkspire::desktop::platform::win32 {

class InputCalls {
 public:
  virtual ~InputCalls() = default;
  // SendInput: injects the records in order, in one call; answers how many the system inserted.
  virtual unsigned send_input(std::span<const KeyInput> inputs) = 0;
  // GetAsyncKeyState: the key is down when the result is negative (its highest bit set).
  virtual std::int16_t async_key_state(int virtual_key) = 0;
  // GetForegroundWindow.
  virtual WindowHandle foreground_window() = 0;
};

}  // namespace larkspire::desktop::platform::win32
