/*
 * Synthesises key presses through SendInput, each as a down and up record sent together, and polls
 * a key's live state.
 */
#include "larkspire/desktop/platform/win32/keyboard_input.hpp"

#include <windows.h>

namespace larkspire::desktop::platform::win32 {
namespace {

INPUT keyboard_record(WORD virtual_key, WORD scan, DWORD flags) {
  INPUT input{};
  input.type = INPUT_KEYBOARD;
  input.ki.wVk = virtual_key;
  input.ki.wScan = scan;
  input.ki.dwFlags = flags;
  input.ki.time = 0;
  input.ki.dwExtraInfo = 0;
  return input;
}

bool send_pair(WORD virtual_key, WORD scan, DWORD down_flags) {
  INPUT inputs[2] = {keyboard_record(virtual_key, scan, down_flags),
                     keyboard_record(virtual_key, scan, down_flags | KEYEVENTF_KEYUP)};
  // Succeeds only when both records were inserted.
  return SendInput(2, inputs, sizeof(INPUT)) == 2;
}

}  // namespace

bool send_key_press(std::uint16_t virtual_key) {
  return send_pair(virtual_key, 0, 0);
}

bool send_unicode_press(std::uint16_t unit) {
  // With KEYEVENTF_UNICODE the UTF-16 unit travels in the scan field and the virtual key is 0.
  return send_pair(0, unit, KEYEVENTF_UNICODE);
}

bool key_is_down(int virtual_key) {
  // The high bit, which makes the SHORT negative, means the key is down now.
  return GetAsyncKeyState(virtual_key) < 0;
}

}  // namespace larkspire::desktop::platform::win32
