#include "larkspire/desktop/shell/win32/window_theme.hpp"

#include <windows.h>

#include <dwmapi.h>

#include <cwchar>

namespace larkspire::desktop::shell::win32 {
namespace {

// DWMWA_USE_IMMERSIVE_DARK_MODE, which older headers do not name.
constexpr DWORD kImmersiveDarkMode = 20;

}  // namespace

bool system_prefers_dark_apps() {
  DWORD light = 1;
  DWORD size = sizeof(light);
  const LSTATUS status = RegGetValueW(
      HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
      L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr, &light, &size);
  return status == ERROR_SUCCESS && light == 0;
}

bool is_color_setting_change(std::intptr_t lparam) {
  return lparam != 0 &&
         std::wcscmp(reinterpret_cast<const wchar_t*>(lparam), L"ImmersiveColorSet") == 0;
}

void set_dark_title_bar(std::uintptr_t window, bool dark) {
  const BOOL value = dark ? TRUE : FALSE;
  DwmSetWindowAttribute(reinterpret_cast<HWND>(window), kImmersiveDarkMode, &value, sizeof(value));
}

}  // namespace larkspire::desktop::shell::win32
