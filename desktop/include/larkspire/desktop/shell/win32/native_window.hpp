#pragma once
// A top-level window of the program as the shell's Window: the requests that show, hide,
// unminimize, minimize and focus window `main`.

#include <cstdint>
#include <functional>

#include "larkspire/desktop/shell/shell.hpp"

namespace larkspire::desktop::shell::win32 {

// Runs the work on the window's thread, in the order posted; false when it could not be queued.
using WindowThreadPost = std::function<bool(std::function<void()> work)>;

class NativeWindow : public Window {
 public:
  // window: an HWND that outlives this object, made on the calling thread. With post, requests
  // made on another thread are carried out on the window's thread, later, in the order asked:
  // focusing works only there, and the asking thread never waits for the window's, which may be
  // waiting for it. Without post, each request is carried out where it is made.
  explicit NativeWindow(std::uintptr_t window, WindowThreadPost post = {});

  void show() override;        // ShowWindow(SW_SHOW)
  void hide() override;        // ShowWindow(SW_HIDE)
  void unminimize() override;  // ShowWindow(SW_RESTORE) when minimized
  void minimize() override;    // ShowWindow(SW_MINIMIZE)
  void set_focus() override;   // SetForegroundWindow, then SetFocus
  std::optional<std::uintptr_t> native_handle() const override;

 private:
  void on_window_thread(void (*request)(std::uintptr_t window));

  std::uintptr_t window_;
  unsigned long thread_;
  WindowThreadPost post_;
};

}  // namespace larkspire::desktop::shell::win32
