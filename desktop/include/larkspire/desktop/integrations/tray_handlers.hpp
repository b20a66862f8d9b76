#pragma once
// What the tray icon's clicks and menu items do.

#include <memory>

#include "larkspire/desktop/integrations/integration.hpp"
#include "larkspire/desktop/platform/tray.hpp"

namespace larkspire::desktop::integrations {

// Main thread. A left-button release shows window `main`; every other event does nothing.
void tray_click_handler(const std::shared_ptr<Integration>& integration,
                        const platform::TrayIconEvent& event);
// Main thread. "open" shows window `main`, "lock" starts the lock routine as a task, "quit" runs
// the shutdown steps and ends the application with status 0; other ids do nothing.
void tray_menu_handler(const std::shared_ptr<Integration>& integration,
                       const platform::TrayMenuEvent& event);

}  // namespace larkspire::desktop::integrations
