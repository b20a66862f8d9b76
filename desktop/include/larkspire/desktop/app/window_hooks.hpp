#pragma once
// The callbacks the shell calls for the life of the process: closing window `main` only hides
// it, and a later launch brings it forward.

#include "larkspire/desktop/shell/shell.hpp"

namespace larkspire::desktop::app {

// A close request is cancelled and the window hidden; it and its page stay alive.
// Returns whether the close is cancelled.
bool hide_on_close(Window& window, WindowEventKind event);

// Shows, restores and focuses window `main`; the later launch's arguments are not read.
void on_second_instance(Shell& shell);

}  // namespace larkspire::desktop::app
