#include "desktop_integrations.hpp"

namespace larkspire::desktop::app {

SetupResult setup_desktop_integrations(gtk::GtkShell&,
                                       const std::optional<std::filesystem::path>&) {
  return core::Ok{};
}

}  // namespace larkspire::desktop::app
