#pragma once
// Keystroke injection and the state of the keys, shaped as SendInput and GetAsyncKeyState.

#include <cstdint>
#include <span>

namespace larkspire::desktop::platform {

inline constexpr std::uint32_t kKeyEventKeyUp = 0x0002;    // KEYEVENTF_KEYUP
inline constexpr std::uint32_t kKeyEventUnicode = 0x0004;  // KEYEVENTF_UNICODE

// One keyboard input record (INPUT_KEYBOARD, time 0, no extra information).
struct KeyInput {
  std::uint16_t virtual_key = 0;  // wVk
  std::uint16_t scan = 0;         // wScan: the UTF-16 unit of a Unicode event
  std::uint32_t flags = 0;        // dwFlags
};

class Keyboard {
 public:
  virtual ~Keyboard() = default;
  // SendInput: injects the records in order; answers how many the system inserted.
  virtual unsigned send_input(std::span<const KeyInput> inputs) = 0;
  // GetAsyncKeyState: the key is down when the result is negative (its highest bit set).
  virtual std::int16_t async_key_state(int virtual_key) = 0;
};

}  // namespace larkspire::desktop::platform
