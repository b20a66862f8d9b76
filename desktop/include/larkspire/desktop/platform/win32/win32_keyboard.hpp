#pragma once
// The keyboard of the platform interfaces over the Win32 calls. Every press is one SendInput
// call of exactly two records, made only when GetForegroundWindow answers the window just
// before it.

#include "larkspire/desktop/platform/keyboard.hpp"
#include "larkspire/desktop/platform/win32/input_calls.hpp"

namespace larkspire::desktop::platform::win32 {

class Win32Keyboard final : public Keyboard {
 public:
  explicit Win32Keyboard(InputCalls& calls) : calls_(calls) {}

  // GetAsyncKeyState of Ctrl (0x11), Alt (0x12), Shift (0x10), the left (0x5B) and the right
  // (0x5C) Windows key, in this order; the first key found down ends the test.
  bool modifier_down() override;
  // One key press of the key's virtual key.
  Keystroke press_key(WindowHandle window, core::AutotypeKey key) override;
  // One Unicode press per UTF-16 unit of the character, high surrogate first.
  Keystroke type_character(WindowHandle window, char32_t character) override;

 private:
  Keystroke send(WindowHandle window, std::array<KeyInput, 2> press);

  InputCalls& calls_;
};

}  // namespace larkspire::desktop::platform::win32
