#pragma once
// A system-wide hotkey (RegisterHotKey without auto-repeat) delivered to the message window.

#include <cstdint>
#include <functional>
#include <memory>

#include "larkspire/core/result.hpp"
#include "larkspire/desktop/platform/os_error.hpp"
#include "larkspire/desktop/platform/win32/message_window.hpp"

namespace larkspire::desktop::platform::win32 {

inline constexpr unsigned kModAlt = 0x0001;      // MOD_ALT
inline constexpr unsigned kModControl = 0x0002;  // MOD_CONTROL
inline constexpr unsigned kModShift = 0x0004;    // MOD_SHIFT

class GlobalHotkey {
 public:
  // Registers the combination with MOD_NOREPEAT added; on_press runs on the window's thread for
  // each press (Windows reports no releases). Fails when another program holds it.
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
