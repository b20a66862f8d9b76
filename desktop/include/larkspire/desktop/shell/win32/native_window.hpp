#pragma once
// A top-level window of the program as the shell's Window: the requests that show, hide,
// unminimize, minimize and focus window `main`.

#include <cstdint>

#include "larkspire/desktop/shell/shell.hpp"

namespace larkspire::desktop::shell::win32 {

class NativeWindow : public Window {
 public:
  // window: an HWND that outlives this object.
  explicit NativeWindow(std::uintptr_t window) : window_(window) {}

  void show() override;        // ShowWindow(SW_SHOW)
  void hide() override;        // ShowWindow(SW_HIDE)
  void unminimize() override;  // ShowWindow(SW_RESTORE) when minimized
  void minimize() override;    // ShowWindow(SW_MINIMIZE)
  void set_focus() override;   // SetForegroundWindow, then SetFocus
  std::optional<std::uintptr_t> native_handle() const override;

 private:
  std::uintptr_t window_;
};

}  // namespace larkspire::desktop::shell::win32
