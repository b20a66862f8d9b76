/*
 * Shows a notification-area icon on a message window, with a pop-up menu built from the settings.
 * create builds the menu, adds the icon and installs a window handler that turns the icon's
 * callback messages into TrayMouse events, opens the menu on right-button release and reports the
 * chosen item's id. The same handler re-adds the icon when the taskbar is recreated. Shell calls
 * go through the TraySystem function table, and a shared alive flag makes the handler pass every
 * message on once the icon is destroyed.
 */
#include "larkspire/desktop/platform/win32/tray_icon.hpp"

#include <windows.h>

#include <shellapi.h>

#include <algorithm>
#include <optional>

#include "larkspire/desktop/platform/win32/system_error.hpp"
#include "larkspire/desktop/platform/win32/wide_text.hpp"

namespace larkspire::desktop::platform::win32 {
namespace {

constexpr UINT kIconId = 1;

std::optional<TrayMouse> tray_mouse_event(UINT message) {
  switch (message) {
    case WM_LBUTTONDOWN:
      return TrayMouse::kLeftDown;
    case WM_LBUTTONUP:
      return TrayMouse::kLeftUp;
    case WM_LBUTTONDBLCLK:
      return TrayMouse::kLeftDoubleClick;
    case WM_RBUTTONDOWN:
      return TrayMouse::kRightDown;
    case WM_RBUTTONUP:
      return TrayMouse::kRightUp;
    case WM_RBUTTONDBLCLK:
      return TrayMouse::kRightDoubleClick;
    case WM_MBUTTONDOWN:
      return TrayMouse::kMiddleDown;
    case WM_MBUTTONUP:
      return TrayMouse::kMiddleUp;
    case WM_MBUTTONDBLCLK:
      return TrayMouse::kMiddleDoubleClick;
    case WM_MOUSEMOVE:
      return TrayMouse::kMove;
    default:
      return std::nullopt;
  }
}

}  // namespace

TraySystem system_tray() {
  TraySystem system;
  system.notify_icon = [](std::uint32_t message, void* data) {
    return Shell_NotifyIconW(message, static_cast<NOTIFYICONDATAW*>(data)) != FALSE;
  };
  system.pop_up_menu = [](void* menu, std::uintptr_t window) -> unsigned {
    HWND owner = reinterpret_cast<HWND>(window);
    POINT pointer{};
    GetCursorPos(&pointer);
    // The menu closes when the user clicks elsewhere only while its owner is in front.
    SetForegroundWindow(owner);
    const BOOL chosen =
        TrackPopupMenu(static_cast<HMENU>(menu), TPM_RETURNCMD | TPM_NONOTIFY | TPM_RIGHTBUTTON,
                       pointer.x, pointer.y, 0, owner, nullptr);
    // A benign message to the owner after the menu closes, as the system expects for tray menus,
    // so the next opening behaves.
    PostMessageW(owner, WM_NULL, 0, 0);
    return static_cast<unsigned>(chosen);
  };
  return system;
}

TrayIcon::TrayIcon(MessageWindow& window, TraySettings settings, TraySystem system)
    : window_(window),
      settings_(std::move(settings)),
      system_(std::move(system)),
      alive_(std::make_shared<bool>(true)) {}

core::Result<std::unique_ptr<TrayIcon>, OsError> TrayIcon::create(MessageWindow& window,
                                                                  TraySettings settings,
                                                                  TraySystem system) {
  std::unique_ptr<TrayIcon> tray(new TrayIcon(window, std::move(settings), std::move(system)));
  HMENU menu = CreatePopupMenu();
  if (menu == nullptr) return core::fail(last_os_error());
  tray->menu_ = menu;
  for (std::size_t i = 0; i < tray->settings_.menu.size(); ++i) {
    const std::wstring text = to_wide(tray->settings_.menu[i].text);
    // Item ids are index plus one because 0 means nothing was chosen; e.g. the third entry gets id
    // 3.
    if (!AppendMenuW(menu, MF_STRING, i + 1, text.c_str())) return core::fail(last_os_error());
  }
  // The shell broadcasts this message when the taskbar is recreated, and icons must then be added
  // again.
  tray->taskbar_created_ = RegisterWindowMessageW(L"TaskbarCreated");
  // On failure the tray is destroyed with added_ still false, so its destructor removes no icon
  // but still frees the menu.
  if (!tray->add()) return core::fail(last_os_error());
  tray->added_ = true;

  TrayIcon* self = tray.get();
  std::weak_ptr<bool> alive = tray->alive_;
  window.add_handler([self, alive](const WindowMessage& message, std::intptr_t& result) {
    // The flag expires in the destructor, after which this handler claims nothing.
    if (alive.expired()) return false;
    result = 0;
    return self->handle(message);
  });
  return tray;
}

TrayIcon::~TrayIcon() {
  NOTIFYICONDATAW data{};
  data.cbSize = sizeof(data);
  data.hWnd = reinterpret_cast<HWND>(window_.handle());
  data.uID = kIconId;
  // The window handle and icon id alone identify which icon to delete.
  if (added_) system_.notify_icon(NIM_DELETE, &data);
  alive_.reset();
  if (menu_ != nullptr) DestroyMenu(static_cast<HMENU>(menu_));
}

bool TrayIcon::add() {
  NOTIFYICONDATAW data{};
  data.cbSize = sizeof(data);
  data.hWnd = reinterpret_cast<HWND>(window_.handle());
  data.uID = kIconId;
  data.uFlags = NIF_MESSAGE | NIF_TIP | (settings_.icon != nullptr ? NIF_ICON : 0);
  data.uCallbackMessage = kCallbackMessage;
  data.hIcon = static_cast<HICON>(settings_.icon);
  const std::wstring tip = to_wide(settings_.tooltip);
  // szTip has a fixed number of units; one stays free for the zero terminator already set by
  // data{}, so longer tooltips are cut.
  const std::size_t room = sizeof(data.szTip) / sizeof(data.szTip[0]) - 1;
  tip.copy(data.szTip, std::min(tip.size(), room));
  return system_.notify_icon(NIM_ADD, &data);
}

bool TrayIcon::handle(const WindowMessage& message) {
  if (taskbar_created_ != 0 && message.id == taskbar_created_) {
    add();
    return false;  // other listeners may want it too
  }
  if (message.id != kCallbackMessage || message.wparam != kIconId) return false;
  // The mouse message sits in the low word of lparam; e.g. WM_RBUTTONUP gives kRightUp.
  const auto event = tray_mouse_event(static_cast<UINT>(message.lparam & 0xFFFF));
  // Callback messages for this icon that are not mouse events are still claimed.
  if (!event) return true;
  if (settings_.on_mouse) settings_.on_mouse(*event);
  if (*event == TrayMouse::kRightUp) {
    const unsigned chosen = system_.pop_up_menu(menu_, window_.handle());
    // The range check maps ids back to indexes; a 0 from a dismissed menu is ignored.
    if (chosen >= 1 && chosen <= settings_.menu.size() && settings_.on_menu) {
      settings_.on_menu(settings_.menu[chosen - 1].id);
    }
  }
  return true;
}

}  // namespace larkspire::desktop::platform::win32
