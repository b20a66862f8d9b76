#pragma once
// A system-wide hotkey (RegisterHotKey) delivered to the message window.

#include <cstdint>
#include <functional>
#include <memory>

#include "larkspire/core/result.hpp"
#include "larkspire/desktop/platform/hotkey.hpp"
#include "larkspire/desktop/platform/os_error.hpp"
#include "larkspire/desktop/platform/win32/message_window.hpp"

namespace larkspire::desktop::platform::win32 {

// RegisterHotKey's arguments for a chord: the MOD_* bits of its modifiers (MOD_NOREPEAT too with
// no_repeat), and its key's virtual key, which for a letter or a digit is that character.
unsigned hotkey_modifiers(const KeyChord& chord, bool no_repeat);
unsigned hotkey_virtual_key(const KeyChord& chord);

class GlobalHotkey {
 public:
  // Registers the combination (MOD_* bits, MOD_NOREPEAT among them when wanted); on_press runs
  // on the window's thread for each press (Windows reports no releases). Fails when another
  // program holds it.
  static core::Result<std::unique_ptr<GlobalHotkey>, OsError> create(
      MessageWindow& window, unsigned modifiers, unsigned virtual_key,
      std::function<void()> on_press);
  ~GlobalHotkey();
  GlobalHotkey(const GlobalHotkey&) = delete;
  GlobalHotkey& operator=(const GlobalHotkey&) = delete;

  int id() const { return id_; }

 private:
  GlobalHotkey(MessageWindow& window, int id) : window_(window), id_(id) {}

  MessageWindow& window_;
  int id_;
  std::shared_ptr<std::function<void()>> on_press_;
};

}  // namespace larkspire::desktop::platform::win32
