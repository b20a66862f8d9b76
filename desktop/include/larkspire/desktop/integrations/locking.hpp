#pragma once
// Set-up of the integrations, the tray's handlers, the lock routine and the idle lock.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "larkspire/core/result.hpp"
#include "larkspire/desktop/integrations/integration.hpp"
#include "larkspire/desktop/runtime/unique_function.hpp"

namespace larkspire::desktop::integrations {

inline constexpr std::chrono::milliseconds kIdleTestInterval{15000};
inline constexpr std::uint32_t kIdleLockMilliseconds = 900000;
inline constexpr std::string_view kIdleLockUnavailableNotice =
    "Automatic locking after 15 minutes is not available on this desktop.";

// Builds Integration around the desktop services and the session app (neither null), gives back
// the Remote Desktop loans that an earlier run left behind, registers the hotkey Ctrl+Alt+A,
// builds the tray icon with its menu and starts the idle watcher thread. A refused hotkey is no
// failure; a tray that cannot be built is, and so is a watcher thread that cannot be started.
// Once, on the main thread.
core::Result<std::shared_ptr<Integration>, std::string> setup_integrations(
    Shell& shell, Runtime& runtime, std::shared_ptr<DesktopServices> desktop,
    std::shared_ptr<AppState> app);

// Window `main`'s native handle, or none.
std::optional<platform::WindowHandle> main_window_hwnd(Shell& shell);

// Main thread. A left-button release shows window `main`; every other event does nothing.
void tray_click_handler(const std::shared_ptr<Integration>& integration,
                        const platform::TrayIconEvent& event);
// Main thread. "open" shows window `main`, "lock" starts the lock routine as a task, "quit" runs
// the shutdown steps and ends the application with status 0; other ids do nothing.
void tray_menu_handler(const std::shared_ptr<Integration>& integration,
                       const platform::TrayMenuEvent& event);

// The lock routine: logs the client out under the AppState lock, clears the pending target and
// sends `locked`. Asynchronous: done (if any) runs once all of it has happened. While it waits
// for the lock, a running sync or import stops early (AppState::lock_preempting).
void lock_and_notify(std::shared_ptr<Integration> integration, UniqueFunction<void()> done = {});

// Locks when a session is unlocked: decided by the session status, or, when that cannot be
// read, by whether the client holds a session. done runs at the end. Waits for the lock as the
// lock routine does.
void idle_lock(std::shared_ptr<Integration> integration, UniqueFunction<void()> done = {});

// One test of the watcher: when the session has had no input for 15 minutes, runs idle_lock to
// its end on this thread. When the platform cannot tell idle time at all, sends `notice` with
// kIdleLockUnavailableNotice once, at the first test that finds the session unlocked. Not on a
// pool worker.
void idle_test(const std::shared_ptr<Integration>& integration);

// The watcher thread's body: every 15 s, idle_test, until the integrations shut down.
void idle_lock_watcher(std::shared_ptr<Integration> integration);

// The answer of integration_info. The fixed values describe the hotkey, the clipboard clearing
// and the idle lock; they are not read back from them.
struct IntegrationInfo {
  std::string hotkey = "Ctrl+Alt+A";
  bool hotkey_registered = false;
  std::uint32_t clipboard_clear_seconds = 30;
  std::uint32_t auto_lock_minutes = 15;
  bool operator==(const IntegrationInfo&) const = default;
};

// The record as JSON, its members in this order.
std::string integration_info_json(const IntegrationInfo& info);

}  // namespace larkspire::desktop::integrations
