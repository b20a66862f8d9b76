/*
 * Registers system-wide hotkeys against a message window and routes the matching WM_HOTKEY
 * messages to a callback. create takes an id from a process-wide counter, registers it with the
 * window's handle, then adds a window handler that holds only a weak pointer to the callback. The
 * destructor drops the callback before unregistering, so a hotkey message arriving afterwards is
 * still claimed but calls nothing.
 */
#include "larkspire/desktop/platform/win32/global_hotkey.hpp"

#include <windows.h>

#include <atomic>

#include "larkspire/desktop/platform/win32/system_error.hpp"

namespace larkspire::desktop::platform::win32 {

unsigned hotkey_modifiers(const KeyChord& chord, bool no_repeat) {
  return (chord.control ? MOD_CONTROL : 0) | (chord.alt ? MOD_ALT : 0) |
         (chord.shift ? MOD_SHIFT : 0) | (chord.super ? MOD_WIN : 0) |
         (no_repeat ? MOD_NOREPEAT : 0);
}

unsigned hotkey_virtual_key(const KeyChord& chord) {
  // The conversion keeps only the low byte of the key value.
  return static_cast<unsigned char>(chord.key);
}

core::Result<std::unique_ptr<GlobalHotkey>, OsError> GlobalHotkey::create(
    MessageWindow& window, unsigned modifiers, unsigned virtual_key,
    std::function<void()> on_press) {
  // Atomic so ids stay distinct across threads; an id is used up even when registration fails.
  static std::atomic<int> next_id{1};
  const int id = next_id++;
  if (!RegisterHotKey(reinterpret_cast<HWND>(window.handle()), id, modifiers, virtual_key)) {
    return core::fail(last_os_error());
  }
  std::unique_ptr<GlobalHotkey> hotkey(new GlobalHotkey(window, id));
  hotkey->on_press_ = std::make_shared<std::function<void()>>(std::move(on_press));
  std::weak_ptr<std::function<void()>> handler = hotkey->on_press_;
  window.add_handler([id, handler](const WindowMessage& message, std::intptr_t& result) {
    if (message.id != WM_HOTKEY || static_cast<int>(message.wparam) != id) return false;
    if (auto on_press = handler.lock(); on_press && *on_press) (*on_press)();
    result = 0;
    return true;
  });
  return hotkey;
}

GlobalHotkey::~GlobalHotkey() {
  on_press_.reset();
  UnregisterHotKey(reinterpret_cast<HWND>(window_.handle()), id_);
}

}  // namespace larkspire::desktop::platform::win32
