#pragma once
// The set-up hook: run once on the event-loop thread right after window `main` exists. It opens
// the store in the data folder, builds the one Client, hands it to the commands as AppState and
// sets up the integrations. The first failing step's text is its result.

#include <filesystem>
#include <functional>
#include <string>

#include "larkspire/core/result.hpp"
#include "larkspire/desktop/commands/command_services.hpp"
#include "larkspire/desktop/runtime/task_pool.hpp"
#include "larkspire/desktop/shell/shell.hpp"

namespace larkspire::desktop::app {

using FolderLookup = std::function<core::TextResult<std::filesystem::path>()>;
// Creates the folder with every missing parent; one that exists already is no failure. On
// failure the operating system's error text.
using FolderMaker = std::function<core::TextResult<core::Ok>(const std::filesystem::path& folder)>;
// Sets up the integrations (the hotkey, the tray and the idle watcher) around services.app and
// hands their state to the commands as services.integration.
using IntegrationSetup =
    std::function<core::TextResult<core::Ok>(Shell& shell, CommandServices& services)>;

// make_private_folder, its error as "{message} (os error {code})".
core::TextResult<core::Ok> make_private_data_folder(const std::filesystem::path& folder);

// tasks: where AppState runs its lock's continuations; services: what the commands are given,
// filled in here.
core::TextResult<core::Ok> setup_app(Shell& shell, TaskPool& tasks, CommandServices& services,
                                     const FolderLookup& data_folder,
                                     const IntegrationSetup& setup_integrations,
                                     const FolderMaker& make_folder = make_private_data_folder);

// "Failed to setup app: error encountered during setup hook: {error}"
std::string setup_failure_text(std::string_view error);

}  // namespace larkspire::desktop::app
