#include "larkspire/core/json_writer.hpp"
#include "larkspire/desktop/integrations/autotype.hpp"
#include "larkspire/desktop/integrations/locking.hpp"

namespace larkspire::desktop::integrations {
namespace {

// Ctrl+Alt+A.
constexpr platform::KeyChord kAutotypeHotkey{.control = true, .alt = true, .key = 'A'};

// "Open Larkspire", "Lock" and "Quit", in this order.
std::vector<platform::TrayMenuItem> tray_menu() {
  return {{"open", "Open Larkspire"}, {"lock", "Lock"}, {"quit", "Quit"}};
}

platform::TrayIconSpec tray_spec(const std::shared_ptr<Integration>& integration) {
  std::weak_ptr<Integration> weak = integration;
  platform::TrayIconSpec spec;
  spec.id = "main";
  spec.tooltip = "Larkspire";
  spec.menu = tray_menu();
  spec.menu_on_left_click = false;
  spec.on_icon_event = [weak](const platform::TrayIconEvent& event) {
    if (auto held = weak.lock()) tray_click_handler(held, event);
  };
  spec.on_menu_event = [weak](const platform::TrayMenuEvent& event) {
    if (auto held = weak.lock()) tray_menu_handler(held, event);
  };
  // A re-created taskbar has lost the icon: it is added again.
  spec.on_taskbar_created = [weak] {
    if (auto held = weak.lock()) (void)held->platform.tray.add_again();
  };
  return spec;
}

}  // namespace

core::Result<std::shared_ptr<Integration>, std::string> setup_integrations(
    Shell& shell, Runtime& runtime, std::shared_ptr<DesktopServices> desktop,
    std::shared_ptr<AppState> app) {
  auto integration =
      std::make_shared<Integration>(shell, runtime, std::move(desktop), std::move(app));
  platform::Platform& os = integration->platform;
  std::weak_ptr<Integration> weak = integration;
  // Remote Desktop credentials that an earlier run could not put back (it was killed).
  integration->desktop->credential_loans.repair();

  // Without auto-repeat: holding the keys must not start one auto-type after another.
  auto hotkey = os.hotkey.register_hotkey(kAutotypeHotkey, /*no_repeat=*/true, [weak] {
    if (auto held = weak.lock()) hotkey_pressed(held);
  });
  integration->hotkey_registered = hotkey.has_value();

  platform::TrayIconSpec spec = tray_spec(integration);
  spec.image = os.tray.application_icon();
  LARKSPIRE_TRY(os.tray.build(std::move(spec)));

  if (!os.threads.start([integration] { idle_lock_watcher(integration); })) {
    return core::fail(std::string("the idle watcher thread could not be started"));
  }
  return integration;
}

std::optional<platform::WindowHandle> main_window_hwnd(Shell& shell) {
  Window* window = shell.main_window();
  if (window == nullptr) return std::nullopt;
  std::optional<std::uintptr_t> native = window->native_handle();
  if (!native) return std::nullopt;
  return platform::window_handle(*native);
}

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

std::string integration_info_json(const IntegrationInfo& info) {
  core::JsonWriter out;
  out.begin_object();
  out.string_member("hotkey", info.hotkey);
  out.boolean_member("hotkey_registered", info.hotkey_registered);
  out.integer_member("clipboard_clear_seconds", info.clipboard_clear_seconds);
  out.integer_member("auto_lock_minutes", info.auto_lock_minutes);
  out.end_object();
  return out.take();
}

}  // namespace larkspire::desktop::integrations
