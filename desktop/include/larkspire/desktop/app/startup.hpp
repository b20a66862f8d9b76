#pragma once
// The process's start on Linux: the context built on a thread of its own, the single-instance
// guard, GTK, window `main`, the set-up hook and the event loop. Start failures print their
// text on standard error and end with kStartFailureStatus.

#include <functional>
#include <string>
#include <vector>

#include "larkspire/core/result.hpp"
#include "larkspire/desktop/app/app_context.hpp"
#include "larkspire/desktop/app/setup.hpp"

namespace larkspire::desktop::gtk {
class GtkShell;
}

namespace larkspire::desktop::app {

inline constexpr int kStartFailureStatus = 101;
inline constexpr std::size_t kContextThreadStack = 8 * 1024 * 1024;

// What the program's test program changes; the program itself runs with the defaults.
struct StartOptions {
  const AssetTable* assets = nullptr;   // none: page_assets()
  IntegrationSetup setup_integrations;  // none: the program's own
  // After a successful set-up, on the event-loop thread.
  std::function<void(gtk::GtkShell&)> on_ready;
};

// Runs the program; launch_arguments are only handed to a running instance, never read.
// Answers the exit status.
int run(const std::vector<std::string>& launch_arguments, StartOptions options = {});

// The body of the context-building thread.
AppContext context_thread_body(const AssetTable& assets);

// Builds the context on a thread with an 8 MiB stack and waits for it; the failure's text as
// start-up prints it.
core::Result<AppContext, std::string> build_context(const AssetTable& assets);

}  // namespace larkspire::desktop::app
