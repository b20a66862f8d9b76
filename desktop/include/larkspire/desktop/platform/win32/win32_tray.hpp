#pragma once
// The tray and the hotkey of the platform interfaces, on the program's hidden message window.

#include <memory>
#include <vector>

#include "larkspire/desktop/platform/hotkey.hpp"
#include "larkspire/desktop/platform/tray.hpp"
#include "larkspire/desktop/platform/win32/global_hotkey.hpp"
#include "larkspire/desktop/platform/win32/message_window.hpp"
#include "larkspire/desktop/platform/win32/tray_icon.hpp"

namespace larkspire::desktop::platform::win32 {

class Win32Tray : public Tray {
 public:
  explicit Win32Tray(MessageWindow& window, TraySystem system = system_tray())
      : window_(window), system_(std::move(system)) {}
  ~Win32Tray() override;

  // The image is a copy of the application icon (icon resource 32512 at the system's icon
  // size), dropped when it cannot be loaded or copied. A re-created taskbar gets the icon again.
  core::TextResult<core::Ok> build(TrayIconSpec spec) override;

 private:
  MessageWindow& window_;
  TraySystem system_;
  void* icon_ = nullptr;  // the HICON made of the settings' image
  std::unique_ptr<TrayIcon> tray_;
};

class Win32Hotkey : public Hotkey {
 public:
  explicit Win32Hotkey(MessageWindow& window) : window_(window) {}

  core::Result<core::Ok, OsError> register_hotkey(KeyChord chord, bool no_repeat,
                                                  std::function<void()> on_press) override;

 private:
  MessageWindow& window_;
  std::vector<std::unique_ptr<GlobalHotkey>> registered_;
};

}  // namespace larkspire::desktop::platform::win32
