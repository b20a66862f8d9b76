#pragma once
// The notification-area icon (Shell_NotifyIconW) with its pop-up menu, served by the hidden
// message window. A re-created taskbar (TaskbarCreated, for instance after Explorer restarted)
// has lost the icon: the icon adds itself again.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "larkspire/core/result.hpp"
#include "larkspire/desktop/platform/os_error.hpp"
#include "larkspire/desktop/platform/win32/message_window.hpp"

namespace larkspire::desktop::platform::win32 {

enum class TrayMouse {
  kLeftDown,
  kLeftUp,
  kLeftDoubleClick,
  kRightDown,
  kRightUp,
  kRightDoubleClick,
  kMiddleDown,
  kMiddleUp,
  kMiddleDoubleClick,
  kMove,
};

struct TrayMenuItem {
  std::string id;
  std::string text;
};

struct TraySettings {
  std::string tooltip;
  std::vector<TrayMenuItem> menu;
  void* icon = nullptr;  // an HICON, or null for none; the caller keeps it alive
  // Every mouse event over the icon. Releasing the right button also opens the menu.
  std::function<void(TrayMouse)> on_mouse;
  // The id of the menu item chosen.
  std::function<void(std::string_view)> on_menu;
};

// The calls the tray makes of the system, replaceable in tests.
struct TraySystem {
  // Shell_NotifyIconW(message, data): data points to a NOTIFYICONDATAW.
  std::function<bool(std::uint32_t message, void* data)> notify_icon;
  // Shows the menu at the pointer for the window; answers the chosen command, 0 for none.
  std::function<unsigned(void* menu, std::uintptr_t window)> pop_up_menu;
};

TraySystem system_tray();

class TrayIcon {
 public:
  static constexpr unsigned kCallbackMessage = 0x8000 + 2;  // WM_APP + 2

  // Adds the icon; its menu is built first. The window must outlive the icon.
  static core::Result<std::unique_ptr<TrayIcon>, OsError> create(MessageWindow& window,
                                                                 TraySettings settings,
                                                                 TraySystem system = system_tray());
  ~TrayIcon();
  TrayIcon(const TrayIcon&) = delete;
  TrayIcon& operator=(const TrayIcon&) = delete;

 private:
  // NIM_ADD, at creation and again to a re-created taskbar.
  bool add();
  TrayIcon(MessageWindow& window, TraySettings settings, TraySystem system);
  bool handle(const WindowMessage& message);

  MessageWindow& window_;
  TraySettings settings_;
  TraySystem system_;
  void* menu_ = nullptr;
  unsigned taskbar_created_ = 0;
  bool added_ = false;
  std::shared_ptr<bool> alive_;
};

}  // namespace larkspire::desktop::platform::win32
