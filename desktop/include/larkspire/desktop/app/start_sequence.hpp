#pragma once
// The program's start, the same on every platform: the context built on a thread of its own,
// the single-instance guard, the shell with its hooks, window `main`, the set-up hook and the
// event loop, each failure ending the start with its text on standard error. A platform's
// start-up implements the steps in which the platforms differ.

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "larkspire/core/result.hpp"
#include "larkspire/desktop/app/app_context.hpp"
#include "larkspire/desktop/app/setup.hpp"
#include "larkspire/desktop/app/start_failure.hpp"
#include "larkspire/desktop/app/window_hooks.hpp"
#include "larkspire/desktop/runtime/runtime.hpp"
#include "larkspire/desktop/shell/shell.hpp"

namespace larkspire::desktop::app {

inline constexpr std::size_t kContextThreadStack = 8 * 1024 * 1024;
// What the context-building thread is called.
inline constexpr std::string_view kContextThreadName = "shell-context";

enum class LaunchRole {
  kRunning,     // this launch goes on as the running instance
  kHandedOver,  // the running instance took this launch over: it ends with status 0
};

class StartPlatform {
 public:
  virtual ~StartPlatform() = default;

  // Runs body on a new thread with a stack of kContextThreadStack bytes named
  // kContextThreadName, and waits for its end. The system's error text when no such thread
  // can be started.
  virtual core::Result<core::Ok, std::string> run_on_context_thread(
      const std::function<void()>& body) = 0;
  // Before any window exists: takes the single-instance guard, or hands this launch to the
  // running instance.
  virtual LaunchRole take_single_instance() = 0;
  // Builds and starts the shell and its facilities, before its event loop runs. The shell's
  // error text on failure.
  virtual core::Result<Shell*, std::string> start_shell(const AppContext& context) = 0;
  // Every event of window `main` reaches the hook, on the event-loop thread.
  virtual void set_window_event_hook(WindowEventHook hook) = 0;
  // Every later launch handed over reaches on_launch, on the event-loop thread.
  virtual void watch_later_launches(std::function<void()> on_launch) = 0;
  // Runs the work on the event loop once it runs, before the events queued after it.
  virtual void post_to_event_loop(std::function<void()> work) = 0;
  // Creates window `main` with its page, visible and focused; created(true) runs once, on the
  // event-loop thread, when it exists, at once or later. On failure the platform has reported
  // it (report_window_failure, and whatever the user must see) before created(false).
  virtual void create_main_window(std::function<void(bool created)> created) = 0;
  // The per-user data folder, and its creation.
  virtual core::Result<std::filesystem::path, std::string> data_folder() = 0;
  virtual core::TextResult<core::Ok> make_data_folder(const std::filesystem::path& folder) = 0;
  // The platform's integrations: tray, hotkey and idle watcher, around services.app; their state
  // goes to services.integration.
  virtual core::TextResult<core::Ok> setup_integrations(Shell& shell, Runtime& runtime,
                                                        CommandServices& services) = 0;
  // Runs the event loop until the shell exits; answers the exit status.
  virtual int run_event_loop() = 0;
};

struct StartHooks {
  const AssetTable* assets = nullptr;   // none: page_assets()
  IntegrationSetup setup_integrations;  // none: the platform's own
  // After a successful set-up, on the event-loop thread, with what the set-up built.
  std::function<void(const CommandServices& services)> on_ready;
};

// What a platform's test program changes; the program itself runs with the defaults.
template <typename PlatformShell>
struct StartOptionsOf {
  const AssetTable* assets = nullptr;   // none: page_assets()
  IntegrationSetup setup_integrations;  // none: the program's own
  // After a successful set-up, on the event-loop thread, with what the set-up built.
  std::function<void(PlatformShell&, const CommandServices&)> on_ready;
};

// The hooks of the options; on_ready is given the shell that shell() answers by then.
template <typename PlatformShell>
StartHooks start_hooks(StartOptionsOf<PlatformShell> options,
                       std::function<PlatformShell&()> shell) {
  StartHooks hooks;
  hooks.assets = options.assets;
  hooks.setup_integrations = std::move(options.setup_integrations);
  if (options.on_ready) {
    hooks.on_ready = [on_ready = std::move(options.on_ready), shell = std::move(shell)](
                         const CommandServices& services) { on_ready(shell(), services); };
  }
  return hooks;
}

// The body of the context-building thread.
AppContext context_thread_body(const AssetTable& assets);

// Builds the context on the platform's context thread and waits for it; the failure's text as
// the start prints it.
core::Result<AppContext, std::string> build_context(StartPlatform& platform,
                                                    const AssetTable& assets);

// The whole start and the event loop; answers the exit status. The runtime runs the command
// tasks; it and the platform must stay alive as long as the shell can call them.
int run_start(StartPlatform& platform, Runtime& runtime, const StartHooks& hooks = {});

}  // namespace larkspire::desktop::app
