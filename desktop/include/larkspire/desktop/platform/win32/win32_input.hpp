#pragma once
// Keystrokes (SendInput, GetAsyncKeyState) and other programs' windows (GetForegroundWindow,
// SetForegroundWindow, IsWindow, GetWindowTextW).

#include "larkspire/desktop/platform/keyboard.hpp"
#include "larkspire/desktop/platform/window_system.hpp"

namespace larkspire::desktop::platform::win32 {

class Win32Keyboard : public Keyboard {
 public:
  // Each record as INPUT_KEYBOARD with time 0 and no extra information, all in one call.
  unsigned send_input(std::span<const KeyInput> inputs) override;
  std::int16_t async_key_state(int virtual_key) override;
};

class Win32WindowSystem : public WindowSystem {
 public:
  WindowHandle foreground_window() override;
  bool set_foreground_window(WindowHandle window) override;
  bool is_window(WindowHandle window) override;
  int window_text(WindowHandle window, char16_t* buffer, int max_count) override;
};

}  // namespace larkspire::desktop::platform::win32
