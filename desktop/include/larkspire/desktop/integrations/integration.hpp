#pragma once
// The state of the desktop integrations, built once by setup_integrations and handed to what
// uses it: the pending auto-type target, whether the hotkey could be registered, the application
// and the session they work with, and the desktop services (platform, steps to run when the
// application quits) that it shares with copy_text and connect_rdp.

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>

#include "larkspire/desktop/integrations/desktop_services.hpp"
#include "larkspire/desktop/platform/platform.hpp"
#include "larkspire/desktop/runtime/app_state.hpp"
#include "larkspire/desktop/runtime/runtime.hpp"
#include "larkspire/desktop/shell/shell.hpp"

namespace larkspire::desktop::integrations {

// The window a later pick is typed into. Its mutex is held for one read or write of the slot
// only, never across a wait or a call into the client.
class PendingTarget {
 public:
  void set(platform::WindowHandle window) {
    std::lock_guard lock(mutex_);
    slot_ = window;
  }
  void clear() {
    std::lock_guard lock(mutex_);
    slot_.reset();
  }
  // Runs f with the slot while the mutex is held; for a read-check-clear.
  template <typename F>
  auto with_slot(F&& f) {
    std::lock_guard lock(mutex_);
    return f(slot_);
  }

 private:
  std::mutex mutex_;
  std::optional<platform::WindowHandle> slot_;
};

struct Integration {
  Integration(Shell& shell, Runtime& runtime, std::shared_ptr<DesktopServices> desktop,
              std::shared_ptr<AppState> app)
      : shell(shell),
        runtime(runtime),
        desktop(std::move(desktop)),
        platform(this->desktop->platform),
        app(std::move(app)) {}
  Integration(const Integration&) = delete;
  Integration& operator=(const Integration&) = delete;

  // The application: its shell (window `main`, events, exit) and runtime.
  Shell& shell;
  Runtime& runtime;
  // Never null.
  std::shared_ptr<DesktopServices> desktop;
  platform::Platform& platform;
  // The session the lock routine, the idle lock and the hotkey's auto-type use; never null.
  std::shared_ptr<AppState> app;

  PendingTarget pending_target;
  // Written once during set-up, on the main thread.
  bool hotkey_registered = false;
  // Set by shutdown_integrations; the idle watcher ends at its next wake.
  std::atomic<bool> stopping{false};
  // Set by the idle watcher once it has said that idle locking is unavailable.
  std::atomic<bool> idle_notice_sent{false};
  // Held by the typing job that runs, so that jobs type one at a time.
  std::mutex typing;
};

// Runs the shutdown steps, then takes back the Remote Desktop credentials left lent by an earlier
// run; the shell's Quit calls it before the process exits.
void shutdown_integrations(Integration& integration);

}  // namespace larkspire::desktop::integrations
