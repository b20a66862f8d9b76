#include "larkspire/desktop/integrations/tray_handlers.hpp"

#include "larkspire/desktop/integrations/lock_routine.hpp"

namespace larkspire::desktop::integrations {

void tray_click_handler(const std::shared_ptr<Integration>& integration,
                        const platform::TrayIconEvent& event) {
  if (event.kind == platform::TrayIconEvent::Kind::Click &&
      event.button == platform::MouseButton::Left && event.state == platform::ButtonState::Up) {
    show_main_window(integration->shell);
  }
}

void tray_menu_handler(const std::shared_ptr<Integration>& integration,
                       const platform::TrayMenuEvent& event) {
  if (event.id == "open") {
    show_main_window(integration->shell);
  } else if (event.id == "lock") {
    integration->runtime.tasks().post([integration] { lock_and_notify(integration); });
  } else if (event.id == "quit") {
    shutdown_integrations(*integration);
    integration->shell.exit(0);
  }
}

}  // namespace larkspire::desktop::integrations
