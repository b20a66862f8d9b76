#include "larkspire/desktop/shell/win32/native_window.hpp"

#include <windows.h>

namespace larkspire::desktop::shell::win32 {
namespace {

HWND hwnd(std::uintptr_t window) {
  return reinterpret_cast<HWND>(window);
}

}  // namespace

NativeWindow::NativeWindow(std::uintptr_t window, WindowThreadPost post)
    : window_(window), thread_(GetCurrentThreadId()), post_(std::move(post)) {}

void NativeWindow::on_window_thread(void (*request)(std::uintptr_t window)) {
  if (!post_ || GetCurrentThreadId() == thread_) {
    request(window_);
    return;
  }
  post_([window = window_, request] { request(window); });
}

void NativeWindow::show() {
  on_window_thread([](std::uintptr_t window) { ShowWindow(hwnd(window), SW_SHOW); });
}

void NativeWindow::hide() {
  on_window_thread([](std::uintptr_t window) { ShowWindow(hwnd(window), SW_HIDE); });
}

void NativeWindow::unminimize() {
  on_window_thread([](std::uintptr_t window) {
    if (IsIconic(hwnd(window))) ShowWindow(hwnd(window), SW_RESTORE);
  });
}

void NativeWindow::minimize() {
  on_window_thread([](std::uintptr_t window) { ShowWindow(hwnd(window), SW_MINIMIZE); });
}

void NativeWindow::set_focus() {
  on_window_thread([](std::uintptr_t window) {
    SetForegroundWindow(hwnd(window));
    SetFocus(hwnd(window));
  });
}

std::optional<std::uintptr_t> NativeWindow::native_handle() const {
  if (!IsWindow(hwnd(window_))) return std::nullopt;
  return window_;
}

}  // namespace larkspire::desktop::shell::win32
