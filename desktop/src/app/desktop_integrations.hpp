#pragma once
// Where the set-up hook hands over to the desktop integrations of Linux (tray, hotkey, idle
// lock): registers the Integration state and starts them.

#include <filesystem>
#include <optional>

#include "larkspire/desktop/app/setup.hpp"

namespace larkspire::desktop::gtk {
class GtkShell;
}

namespace larkspire::desktop::app {

// icon_file: the program's icon as a file, for the tray indicator; none: no image.
SetupResult setup_desktop_integrations(gtk::GtkShell& shell,
                                       const std::optional<std::filesystem::path>& icon_file);

}  // namespace larkspire::desktop::app
