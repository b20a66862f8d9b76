#include "larkspire/desktop/platform/win32/win32_platform.hpp"

namespace larkspire::desktop::platform::win32 {

core::Result<std::unique_ptr<Win32Platform>, OsError> Win32Platform::create() {
  auto window = LARKSPIRE_TRY(MessageWindow::create());
  return std::unique_ptr<Win32Platform>(new Win32Platform(std::move(window)));
}

Win32Platform::Win32Platform(std::unique_ptr<MessageWindow> window)
    : window_(std::move(window)),
      tray_(*window_),
      hotkey_(*window_),
      clipboard_calls_(window_->handle()),
      clipboard_(clipboard_calls_),
      mstsc_(files_, processes_),
      remote_desktop_(mstsc_, credentials_),
      platform_{clock_, threads_, windows_,   keyboard_,      idle_,
                tray_,  hotkey_,  clipboard_, remote_desktop_} {}

}  // namespace larkspire::desktop::platform::win32
