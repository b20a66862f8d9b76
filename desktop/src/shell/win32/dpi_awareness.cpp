#include "larkspire/desktop/shell/win32/dpi_awareness.hpp"

#include <windows.h>

namespace larkspire::desktop::shell::win32 {
namespace {

template <typename Function>
Function user32_function(const char* name) {
  static HMODULE user32 = GetModuleHandleW(L"user32.dll");
  return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(user32, name)));
}

using SetAwarenessContext = BOOL(WINAPI*)(DPI_AWARENESS_CONTEXT);
using SetAware = BOOL(WINAPI*)();
using DpiForSystem = UINT(WINAPI*)();
using DpiForWindow = UINT(WINAPI*)(HWND);
using AdjustForDpi = BOOL(WINAPI*)(RECT*, DWORD, BOOL, DWORD, UINT);

}  // namespace

void use_per_monitor_dpi() {
  static const auto per_monitor =
      user32_function<SetAwarenessContext>("SetProcessDpiAwarenessContext");
  if (per_monitor != nullptr && per_monitor(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2)) return;
  static const auto system_wide = user32_function<SetAware>("SetProcessDPIAware");
  if (system_wide != nullptr) system_wide();
}

unsigned system_dpi() {
  static const auto for_system = user32_function<DpiForSystem>("GetDpiForSystem");
  if (for_system != nullptr) return for_system();
  HDC screen = GetDC(nullptr);
  const int dpi = screen != nullptr ? GetDeviceCaps(screen, LOGPIXELSX) : 0;
  if (screen != nullptr) ReleaseDC(nullptr, screen);
  return dpi > 0 ? static_cast<unsigned>(dpi) : USER_DEFAULT_SCREEN_DPI;
}

unsigned window_dpi(std::uintptr_t window) {
  static const auto for_window = user32_function<DpiForWindow>("GetDpiForWindow");
  const UINT dpi = for_window != nullptr ? for_window(reinterpret_cast<HWND>(window)) : 0;
  return dpi != 0 ? dpi : system_dpi();
}

OuterSize outer_size_for_client(int width, int height, unsigned long style, unsigned dpi) {
  static const auto adjust_for_dpi = user32_function<AdjustForDpi>("AdjustWindowRectExForDpi");
  RECT area{0, 0, width, height};
  if (adjust_for_dpi != nullptr) {
    adjust_for_dpi(&area, style, FALSE, 0, dpi);
  } else {
    AdjustWindowRectEx(&area, style, FALSE, 0);
  }
  return OuterSize{area.right - area.left, area.bottom - area.top};
}

}  // namespace larkspire::desktop::shell::win32
