#pragma once
// The object a window was created for (the last argument of CreateWindowExW), kept in the
// window's GWLP_USERDATA from WM_NCCREATE on.

#include <windows.h>

namespace larkspire::desktop::platform::win32 {

// For a window procedure: the owner, or null before WM_NCCREATE and after detach_window_owner.
template <typename T>
T* window_owner(HWND window, UINT message, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    const auto* created = reinterpret_cast<const CREATESTRUCTW*>(lparam);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(created->lpCreateParams));
  }
  return reinterpret_cast<T*>(GetWindowLongPtrW(window, GWLP_USERDATA));
}

// Messages that arrive while the window is destroyed no longer reach the owner.
inline void detach_window_owner(HWND window) {
  SetWindowLongPtrW(window, GWLP_USERDATA, 0);
}

}  // namespace larkspire::desktop::platform::win32
