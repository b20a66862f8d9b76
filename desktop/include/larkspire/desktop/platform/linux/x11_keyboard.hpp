#pragma once
// Key presses injected through XTest, and the state of the keys. A character that no key of the
// current layout carries is typed on a spare key code mapped to it for the moment; the mapping
// is put back once the receiving program has had time to read it.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

#include "larkspire/desktop/platform/linux/x11_display.hpp"

namespace larkspire::desktop::platform::linux {

class X11Keyboard {
 public:
  // False from available() when the server lacks the XTest extension.
  explicit X11Keyboard(X11Display& display);
  // Puts every borrowed key code back.
  ~X11Keyboard();
  X11Keyboard(const X11Keyboard&) = delete;
  X11Keyboard& operator=(const X11Keyboard&) = delete;

  bool available() const { return available_; }

  // One press and release of the key that carries the keysym (Shift held for a second-level
  // symbol). False when it could not be sent.
  bool press_keysym(unsigned long keysym);
  // The character as the key that types it; tab and line feed as Tab and Return.
  bool type_character(char32_t character);
  // Whether any key that carries one of the keysyms is down now (XQueryKeymap).
  bool any_down(std::span<const unsigned long> keysyms);

  // How long a spare key code keeps its mapping after its last use.
  static constexpr std::chrono::milliseconds kHoldMapping{300};

 private:
  struct Spare {
    int keycode = 0;
    std::vector<unsigned long> original;  // its keysyms before we mapped it
    unsigned long mapped = 0;             // the keysym it carries now, 0 when restored
    std::chrono::steady_clock::time_point last_use{};
  };
  struct Location {
    int keycode = 0;
    bool shift = false;
  };

  void refresh_mapping_locked();
  Location find_locked(unsigned long keysym);
  Location borrow_spare_locked(unsigned long keysym, std::unique_lock<std::mutex>& lock);
  bool send_locked(Location location);
  void restore_locked(Spare& spare);
  void restorer();

  X11Display& display_;
  bool available_ = false;
  int min_keycode_ = 0;
  int max_keycode_ = 0;
  int per_keycode_ = 0;
  std::vector<unsigned long> mapping_;  // core keyboard mapping, per_keycode_ keysyms a key
  std::chrono::steady_clock::time_point mapping_read_{};
  std::vector<Spare> spares_;
  std::size_t next_spare_ = 0;
  int shift_keycode_ = 0;

  std::condition_variable wake_;
  bool stopping_ = false;
  std::thread restorer_;
};

// The keysym of a Unicode character: Latin-1 directly, the rest in the Unicode keysym range.
unsigned long keysym_for_character(char32_t character);

}  // namespace larkspire::desktop::platform::linux
