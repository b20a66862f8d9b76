#include "larkspire/desktop/app/setup.hpp"

#include <system_error>

#include "larkspire/client/client.hpp"
#include "larkspire/client/store.hpp"
#include "larkspire/desktop/app/identity.hpp"
#include "larkspire/desktop/app/private_folder.hpp"
#include "larkspire/desktop/runtime/app_state.hpp"

namespace larkspire::desktop::app {

core::TextResult<core::Ok> make_private_data_folder(const std::filesystem::path& folder) {
  std::error_code error = make_private_folder(folder);
  if (!error) return core::Ok{};
  return core::fail(error.message() + " (os error " + std::to_string(error.value()) + ")");
}

core::TextResult<core::Ok> setup_app(Shell& shell, TaskPool& tasks, CommandServices& services,
                                     const FolderLookup& data_folder,
                                     const IntegrationSetup& setup_integrations,
                                     const FolderMaker& make_folder) {
  const std::filesystem::path folder = LARKSPIRE_TRY(data_folder());
  LARKSPIRE_TRY(make_folder(folder));

  auto store = client::Store::open((folder / std::string(kDatabaseFile)).string());
  if (!store) return core::fail(client::ClientError::from_store(store.error()).message());

  auto client = std::make_unique<client::Client>(std::move(*store));
  services.app = std::make_shared<AppState>(tasks, std::move(client));

  if (!setup_integrations) return core::Ok{};
  return setup_integrations(shell, services);
}

std::string setup_failure_text(std::string_view error) {
  std::string text = "Failed to setup app: error encountered during setup hook: ";
  text.append(error);
  return text;
}

}  // namespace larkspire::desktop::app
