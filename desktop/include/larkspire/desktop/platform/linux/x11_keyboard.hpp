#pragma once
// Key events injected through XTest, and the state of the keys, in the shape of SendInput and
// GetAsyncKeyState. Virtual keys become the keysyms of the same keys; a Unicode event types its
// character (a surrogate pair as one). Keys are looked up in the active group of the layout and
// pressed with the modifiers of their level; locked modifiers (Caps Lock, Num Lock) are released
// while a call types and locked again after it. A character that no key of the current layout
// carries is typed on a spare key code mapped to it for the moment; the mapping is put back once
// the receiving program has had time to read it.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

#include "larkspire/desktop/platform/keyboard.hpp"
#include "larkspire/desktop/platform/linux/x11_display.hpp"

struct _XkbDesc;

namespace larkspire::desktop::platform::linux_os {

// The keysym of a Unicode character: Latin-1 directly, the rest in the Unicode keysym range.
unsigned long keysym_for_character(char32_t character);
// The keysym of a Windows virtual key (Tab, Enter, arrows, letters, digits, modifiers, F1-F24);
// 0 for one without a counterpart.
unsigned long keysym_for_virtual_key(std::uint16_t virtual_key);

class X11Keyboard final : public Keyboard {
 public:
  explicit X11Keyboard(X11Display& display);
  // Releases what is still held and puts every borrowed key code back.
  ~X11Keyboard() override;
  X11Keyboard(const X11Keyboard&) = delete;
  X11Keyboard& operator=(const X11Keyboard&) = delete;

  // Stops at the first event that cannot be sent; every event is refused without XTest.
  unsigned send_input(std::span<const KeyInput> inputs) override;
  // Down is read from the server's key map (XQueryKeymap), for every key carrying the keysyms.
  std::int16_t async_key_state(int virtual_key) override;

  bool available() const { return available_; }
  // Whether any key that carries one of the keysyms is down now.
  bool any_down(std::span<const unsigned long> keysyms);

  // How long a spare key code keeps its mapping after its last use.
  static constexpr std::chrono::milliseconds kHoldMapping{300};

 private:
  struct Location {
    int keycode = 0;
    std::vector<int> modifiers;  // key codes pressed before the key, released after it
  };
  struct Spare {
    int keycode = 0;
    std::vector<unsigned long> original;  // its keysyms before we mapped it
    unsigned long mapped = 0;             // the keysym it carries now, 0 when restored
    std::chrono::steady_clock::time_point last_use{};
  };
  struct Held {
    unsigned long keysym = 0;
    Location location;
  };
  using Lock = std::unique_lock<std::mutex>;
  struct XkbDeleter {
    void operator()(::_XkbDesc* desc) const;
  };

  bool key_event(unsigned long keysym, bool down, Lock& lock);
  bool unicode_event(char16_t unit, bool down, Lock& lock);
  void refresh_mapping(Lock& lock);
  Location find(unsigned long keysym, Lock& lock);
  // The keys to hold for a real modifier mask; false when one of its modifiers has no plain
  // modifier key.
  bool modifier_keys(unsigned mask, int group, std::vector<int>& keys) const;
  Location borrow_spare(unsigned long keysym, Lock& lock);
  void touch_spare(int keycode);
  void restore(Spare& spare);
  void restorer();

  X11Display& display_;
  bool available_ = false;
  int min_keycode_ = 0;
  int max_keycode_ = 0;
  int per_keycode_ = 0;
  std::vector<unsigned long> mapping_;  // core keyboard mapping, per_keycode_ keysyms a key
  std::unique_ptr<::_XkbDesc, XkbDeleter> xkb_;  // key types, keysyms and modifier map
  std::chrono::steady_clock::time_point mapping_read_{};
  std::vector<int> spare_of_keycode_;  // index into spares_ by keycode, -1 for none
  std::vector<Spare> spares_;
  std::size_t next_spare_ = 0;
  std::vector<Held> held_;
  char16_t pending_high_ = 0;  // a high surrogate waiting for its low half
  char32_t last_pair_ = 0;     // the character of the last surrogate pair pressed

  std::condition_variable wake_;
  bool stopping_ = false;
  std::thread restorer_;
};

}  // namespace larkspire::desktop::platform::linux_os
