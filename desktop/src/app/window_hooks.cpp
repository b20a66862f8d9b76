#include "larkspire/desktop/app/window_hooks.hpp"

namespace larkspire::desktop::app {

bool hide_on_close(Window& window, WindowEventKind event) {
  if (event != WindowEventKind::kCloseRequested) return false;
  window.hide();
  return true;
}

void on_second_instance(Shell& shell) {
  show_main_window(shell);
}

}  // namespace larkspire::desktop::app
