#include "larkspire/desktop/integrations/setup_integrations.hpp"

#include "larkspire/desktop/integrations/autotype.hpp"
#include "larkspire/desktop/integrations/idle_lock.hpp"
#include "larkspire/desktop/integrations/tray_handlers.hpp"
#include "larkspire/desktop/platform/remote_desktop.hpp"

namespace larkspire::desktop::integrations {
namespace {

// "Open Larkspire", "Lock" and "Quit", in this order.
std::vector<platform::TrayMenuItem> tray_menu() {
  return {{"open", "Open Larkspire"}, {"lock", "Lock"}, {"quit", "Quit"}};
}

platform::TrayIconSpec tray_spec(const std::shared_ptr<Integration>& integration) {
  std::weak_ptr<Integration> weak = integration;
  platform::TrayIconSpec spec;
  spec.tooltip = "Larkspire";
  spec.menu = tray_menu();
  spec.on_icon_event = [weak](const platform::TrayIconEvent& event) {
    if (auto held = weak.lock()) tray_click_handler(held, event);
  };
  spec.on_menu_event = [weak](const platform::TrayMenuEvent& event) {
    if (auto held = weak.lock()) tray_menu_handler(held, event);
  };
  return spec;
}

}  // namespace

core::TextResult<std::shared_ptr<Integration>> setup_integrations(
    Shell& shell, Runtime& runtime, std::shared_ptr<DesktopServices> desktop,
    std::shared_ptr<AppState> app) {
  auto integration =
      std::make_shared<Integration>(shell, runtime, std::move(desktop), std::move(app));
  platform::Platform& os = integration->platform;
  std::weak_ptr<Integration> weak = integration;
  // Remote Desktop credentials that an earlier run could not put back (it was killed).
  os.remote_desktop.restore_left_behind();

  // Without auto-repeat: holding the keys must not start one auto-type after another.
  auto hotkey = os.hotkey.register_hotkey(kAutotypeHotkey, /*no_repeat=*/true, [weak] {
    if (auto held = weak.lock()) hotkey_pressed(held);
  });
  integration->hotkey_registered = hotkey.has_value();

  LARKSPIRE_TRY(os.tray.build(tray_spec(integration)));

  if (!os.threads.start([integration] { idle_lock_watcher(integration); })) {
    return core::fail(std::string("the idle watcher thread could not be started"));
  }
  return integration;
}

}  // namespace larkspire::desktop::integrations
