/*
 * Provides a hidden window whose procedure offers each message to its handlers in the order they
 * were added; the first to return true supplies the result and unclaimed messages go to
 * DefWindowProcW. Other threads queue work with post, which stores it under a mutex and posts a
 * private message; the window's thread then drains the queue first in, first out. The window class
 * is registered once per process, and the owner object is passed in at creation so the procedure
 * can find it through window_owner.
 */
#include "larkspire/desktop/platform/win32/message_window.hpp"

#include <windows.h>

#include "larkspire/desktop/platform/win32/system_error.hpp"
#include "larkspire/desktop/platform/win32/window_owner.hpp"

namespace larkspire::desktop::platform::win32 {
namespace {

constexpr wchar_t kClassName[] = L"LarkspireMessageWindow";
constexpr UINT kRunPosted = WM_APP + 1;

}  // namespace

core::Result<std::unique_ptr<MessageWindow>, OsError> MessageWindow::create() {
  // The static initialiser registers the class once, even with concurrent callers; a failed
  // registration stays 0 and every later create fails too.
  static const ATOM window_class = [] {
    WNDCLASSEXW description{};
    description.cbSize = sizeof(description);
    description.lpfnWndProc = reinterpret_cast<WNDPROC>(&MessageWindow::procedure);
    description.hInstance = GetModuleHandleW(nullptr);
    description.lpszClassName = kClassName;
    return RegisterClassExW(&description);
  }();
  if (window_class == 0) return core::fail(last_os_error());

  std::unique_ptr<MessageWindow> window(new MessageWindow());
  // The object pointer goes in as the creation parameter, and the procedure hands each message's
  // lparam to window_owner to find its owner.
  HWND handle = CreateWindowExW(0, kClassName, L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                                GetModuleHandleW(nullptr), window.get());
  if (handle == nullptr) return core::fail(last_os_error());
  window->handle_ = reinterpret_cast<std::uintptr_t>(handle);
  return window;
}

MessageWindow::~MessageWindow() {
  HWND handle = reinterpret_cast<HWND>(handle_);
  detach_window_owner(handle);
  DestroyWindow(handle);
}

void MessageWindow::add_handler(Handler handler) {
  handlers_.push_back(std::move(handler));
}

bool MessageWindow::post(std::function<void()> work) {
  {
    std::lock_guard lock(posted_mutex_);
    posted_.push_back(std::move(work));
  }
  if (PostMessageW(reinterpret_cast<HWND>(handle_), kRunPosted, 0, 0)) return true;
  std::lock_guard lock(posted_mutex_);
  posted_.pop_back();
  return false;
}

void MessageWindow::run_posted() {
  for (;;) {
    std::function<void()> work;
    {
      std::lock_guard lock(posted_mutex_);
      // One item is taken per pass and run outside the lock, so work may post more work without
      // deadlock, and that new work runs in this same drain.
      if (posted_.empty()) return;
      work = std::move(posted_.front());
      posted_.pop_front();
    }
    work();
  }
}

std::intptr_t __stdcall MessageWindow::procedure(void* window, unsigned message,
                                                 std::uintptr_t wparam, std::intptr_t lparam) {
  HWND handle = static_cast<HWND>(window);
  auto* self = window_owner<MessageWindow>(handle, message, lparam);
  if (self != nullptr) {
    if (message == kRunPosted) {
      self->run_posted();
      return 0;
    }
    const WindowMessage received{message, wparam, lparam};
    for (const Handler& handler : self->handlers_) {
      std::intptr_t result = 0;
      if (handler(received, result)) return result;
    }
  }
  return DefWindowProcW(handle, message, wparam, lparam);
}

int run_message_loop() {
  MSG message;
  for (;;) {
    const BOOL got = GetMessageW(&message, nullptr, 0, 0);
    // WM_QUIT ends the loop with the code given to quit_message_loop; -1 means GetMessageW itself
    // failed.
    if (got == 0) return static_cast<int>(message.wParam);
    if (got == -1) return -1;
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

void quit_message_loop(int code) {
  PostQuitMessage(code);
}

}  // namespace larkspire::desktop::platform::win32
