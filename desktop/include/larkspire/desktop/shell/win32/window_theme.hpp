#pragma once
// The title bar of window `main` follows the system's light or dark setting for applications.

#include <cstdint>

namespace larkspire::desktop::shell::win32 {

// True when the system's setting for applications is dark: the value AppsUseLightTheme of
// HKCU\Software\Microsoft\Windows\CurrentVersion\Themes\Personalize is 0. Light when the value
// is missing or not a number.
bool system_prefers_dark_apps();

// Whether a WM_SETTINGCHANGE (its lparam) tells of a change of the colour setting.
bool is_color_setting_change(std::intptr_t lparam);

// Makes the window's title bar dark or light; systems without dark title bars ignore it.
void set_dark_title_bar(std::uintptr_t window, bool dark);

}  // namespace larkspire::desktop::shell::win32
