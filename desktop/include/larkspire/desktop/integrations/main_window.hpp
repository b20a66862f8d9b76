#pragma once
// The native handle of window `main`, for the typing code.

#include <optional>

#include "larkspire/desktop/platform/window_system.hpp"
#include "larkspire/desktop/shell/shell.hpp"

namespace larkspire::desktop::integrations {

// Window `main`'s native handle, or none.
std::optional<platform::WindowHandle> main_window_hwnd(Shell& shell);

}  // namespace larkspire::desktop::integrations
