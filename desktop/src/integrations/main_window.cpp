#include "larkspire/desktop/integrations/main_window.hpp"

namespace larkspire::desktop::integrations {

std::optional<platform::WindowHandle> main_window_hwnd(Shell& shell) {
  Window* window = shell.main_window();
  if (window == nullptr) return std::nullopt;
  std::optional<std::uintptr_t> native = window->native_handle();
  if (!native) return std::nullopt;
  return platform::window_handle(*native);
}

}  // namespace larkspire::desktop::integrations
