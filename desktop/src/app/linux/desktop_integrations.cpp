#include "desktop_integrations.hpp"

#include <memory>

#include "larkspire/desktop/integrations/setup_integrations.hpp"
#include "larkspire/desktop/platform/linux/linux_platform.hpp"
#include "larkspire/desktop/shell/gtk/gtk_shell.hpp"

namespace larkspire::desktop::app {

core::TextResult<core::Ok> setup_desktop_integrations(
    gtk::GtkShell& shell, Runtime& runtime, CommandServices& services,
    const std::optional<std::filesystem::path>& icon_file) {
  platform::linux_os::LinuxPlatformOptions options;
  if (icon_file) options.icon_path = icon_file->string();
  // The platform serves the integrations until the process ends.
  static std::unique_ptr<platform::linux_os::LinuxPlatform> linux_platform;
  linux_platform = std::make_unique<platform::linux_os::LinuxPlatform>(std::move(options));
  services.desktop = std::make_shared<integrations::DesktopServices>(linux_platform->platform());
  services.integration = LARKSPIRE_TRY(
      integrations::setup_integrations(shell, runtime, services.desktop, services.app));
  return core::Ok{};
}

}  // namespace larkspire::desktop::app
