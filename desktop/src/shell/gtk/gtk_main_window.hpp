#pragma once
// Window `main` on GTK. Its operations may be asked for from any thread; they run on the event
// loop.

#include <gtk/gtk.h>

#include <atomic>
#include <cstdint>

#include "larkspire/desktop/shell/shell.hpp"

namespace larkspire::desktop::gtk {

class GtkMainWindow final : public Window {
 public:
  explicit GtkMainWindow(GtkWindow* window);  // takes a reference
  ~GtkMainWindow() override;

  void show() override;
  void hide() override;
  void unminimize() override;
  void minimize() override;
  void set_focus() override;
  std::optional<std::uintptr_t> native_handle() const override;

  GtkWindow* widget() const { return window_; }
  // Reads the X11 window id once the window is realized.
  void realized();

 private:
  GtkWindow* window_;
  std::atomic<std::uintptr_t> xid_{0};
};

}  // namespace larkspire::desktop::gtk
