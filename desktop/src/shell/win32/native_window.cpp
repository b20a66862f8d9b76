#include "larkspire/desktop/shell/win32/native_window.hpp"

#include <windows.h>

namespace larkspire::desktop::shell::win32 {
namespace {

HWND hwnd(std::uintptr_t window) {
  return reinterpret_cast<HWND>(window);
}

}  // namespace

void NativeWindow::show() {
  ShowWindow(hwnd(window_), SW_SHOW);
}

void NativeWindow::hide() {
  ShowWindow(hwnd(window_), SW_HIDE);
}

void NativeWindow::unminimize() {
  if (IsIconic(hwnd(window_))) ShowWindow(hwnd(window_), SW_RESTORE);
}

void NativeWindow::minimize() {
  ShowWindow(hwnd(window_), SW_MINIMIZE);
}

void NativeWindow::set_focus() {
  SetForegroundWindow(hwnd(window_));
  SetFocus(hwnd(window_));
}

std::optional<std::uintptr_t> NativeWindow::native_handle() const {
  if (!IsWindow(hwnd(window_))) return std::nullopt;
  return window_;
}

}  // namespace larkspire::desktop::shell::win32
