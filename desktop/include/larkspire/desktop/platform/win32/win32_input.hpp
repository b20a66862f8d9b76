#pragma once
// Keystrokes (SendInput, GetAsyncKeyState) and other programs' windows (GetForegroundWindow,
// SetForegroundWindow, IsWindow, GetWindowTextW).

#include "larkspire/desktop/platform/win32/input_calls.hpp"
#include "larkspire/desktop/platform/window_system.hpp"

namespace larkspire::desktop::platform::win32 {

class Win32InputCalls : public InputCalls {
 public:
  // Each record as INPUT_KEYBOARD with time 0 and no extra information, all in one call.
  unsigned send_input(std::span<const KeyInput> inputs) override;
  std::int16_t async_key_state(int virtual_key) override;
  WindowHandle foreground_window() override;
};

class Win32WindowSystem : public WindowSystem {
 public:
  WindowHandle foreground_window() override;
  bool set_foreground_window(WindowHandle window) override;
  bool is_window(WindowHandle window) override;
  // GetWindowTextW into a buffer of 512 units with a maximum count of 512, so at most 511 units
  // of title; a result below 1 is no title. Unpaired surrogates become U+FFFD.
  std::string window_title(WindowHandle window) override;
};

}  // namespace larkspire::desktop::platform::win32
