#include "larkspire/desktop/platform/win32/win32_keyboard.hpp"

#include "larkspire/core/secret.hpp"
#include "larkspire/core/unicode.hpp"

namespace larkspire::desktop::platform::win32 {
namespace {

constexpr std::array<int, 5> kModifierKeys = {0x11, 0x12, 0x10, 0x5B, 0x5C};

}  // namespace

bool Win32Keyboard::modifier_down() {
  for (int key : kModifierKeys) {
    if (calls_.async_key_state(key) < 0) return true;
  }
  return false;
}

Keystroke Win32Keyboard::press_key(WindowHandle window, core::AutotypeKey key) {
  return send(window, key_press(virtual_key_of(key)));
}

Keystroke Win32Keyboard::type_character(WindowHandle window, char32_t character) {
  core::Utf16Units units = core::utf16_units(character);
  Keystroke sent = Keystroke::sent;
  for (std::size_t i = 0; i < units.count && sent == Keystroke::sent; ++i) {
    sent = send(window, unicode_press(units.units[i]));
  }
  core::wipe_bytes(&units, sizeof units);
  return sent;
}

Keystroke Win32Keyboard::send(WindowHandle window, std::array<KeyInput, 2> press) {
  const WindowHandle front = calls_.foreground_window();
  Keystroke result = Keystroke::not_in_front;
  if (front != WindowHandle::none && front == window) {
    result = calls_.send_input(press) == press.size() ? Keystroke::sent : Keystroke::refused;
  }
  // The records may carry a password's UTF-16 units.
  core::wipe_bytes(press.data(), sizeof press);
  return result;
}

}  // namespace larkspire::desktop::platform::win32
