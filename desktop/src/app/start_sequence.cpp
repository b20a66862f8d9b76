#include "larkspire/desktop/app/start_sequence.hpp"

#include <exception>
#include <memory>
#include <optional>

#include "larkspire/desktop/commands/dispatcher.hpp"

namespace larkspire::desktop::app {

AppContext context_thread_body(const AssetTable& assets) {
  return generate_context(assets);
}

core::Result<AppContext, std::string> build_context(StartPlatform& platform,
                                                    const AssetTable& assets) {
  std::optional<AppContext> context;
  std::string failure;
  auto started = platform.run_on_context_thread([&] {
    try {
      context = context_thread_body(assets);
    } catch (const std::exception& error) {
      failure = error.what();
    } catch (...) {
      failure = "unknown failure";
    }
  });
  if (!started) return core::fail("unable to create thread with 8MiB stack: " + started.error());
  if (!context) {
    return core::fail(failure + "\nthe generated shell context failed during its creation");
  }
  return std::move(*context);
}

int run_start(StartPlatform& platform, Runtime& runtime, const StartHooks& hooks) {
  const AssetTable& assets = hooks.assets != nullptr ? *hooks.assets : page_assets();
  auto context = build_context(platform, assets);
  if (!context) {
    print_start_failure(context.error());
    return kStartFailureStatus;
  }

  // The guard acts before anything else, before any window exists.
  if (platform.take_single_instance() == LaunchRole::kHandedOver) return 0;

  auto started = platform.start_shell(*context);
  if (!started) {
    print_start_failure("error while running Larkspire: " + started.error());
    return kStartFailureStatus;
  }
  Shell& shell = **started;
  // The shell's handler keeps both for the life of the process: tasks refer to them.
  auto services = std::make_shared<CommandServices>();
  auto dispatcher = std::make_shared<Dispatcher>(*services, runtime.tasks());
  shell.set_command_handler(
      [services, dispatcher](CommandCall& call) { return dispatcher->dispatch_command(call); });
  platform.set_window_event_hook(hide_on_close);
  platform.watch_later_launches([&shell] { on_second_instance(shell); });

  IntegrationSetup integrations = hooks.setup_integrations;
  if (!integrations) {
    integrations = [&platform, &runtime](Shell& set_up, CommandServices& services) {
      return platform.setup_integrations(set_up, runtime, services);
    };
  }

  // When the loop is ready: window `main`, then the set-up hook, before any other event.
  platform.post_to_event_loop([&platform, &runtime, &shell, &hooks, integrations, services] {
    platform.create_main_window(
        [&platform, &runtime, &shell, &hooks, integrations, services](bool created) {
          if (!created) {
            shell.exit(kStartFailureStatus);
            return;
          }
          auto set_up = setup_app(
              shell, runtime.tasks(), *services, [&platform] { return platform.data_folder(); },
              integrations,
              [&platform](const std::filesystem::path& folder) {
                return platform.make_data_folder(folder);
              });
          if (!set_up) {
            print_start_failure(setup_failure_text(set_up.error()));
            shell.exit(kStartFailureStatus);
            return;
          }
          if (hooks.on_ready) hooks.on_ready(*services);
        });
  });
  return platform.run_event_loop();
}

}  // namespace larkspire::desktop::app
