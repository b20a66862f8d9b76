#pragma once
// Where the set-up hook hands over to the desktop integrations of Linux (tray, hotkey, idle
// lock): sets up services.desktop on the platform, starts the integrations around it and
// services.app and hands their state to services.integration.

#include <filesystem>
#include <optional>

#include "larkspire/desktop/app/setup.hpp"
#include "larkspire/desktop/commands/command_services.hpp"
#include "larkspire/desktop/runtime/runtime.hpp"

namespace larkspire::desktop::gtk {
class GtkShell;
}

namespace larkspire::desktop::app {

// icon_file: the program's icon as a file, for the tray indicator; none: no image.
// On the event-loop thread, after GTK has started.
core::TextResult<core::Ok> setup_desktop_integrations(
    gtk::GtkShell& shell, Runtime& runtime, CommandServices& services,
    const std::optional<std::filesystem::path>& icon_file);

}  // namespace larkspire::desktop::app
