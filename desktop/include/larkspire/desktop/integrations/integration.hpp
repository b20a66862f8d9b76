#pragma once
// The state of the desktop integrations, registered once in the shell's state registry: the
// pending auto-type target, whether the hotkey could be registered, the platform and the
// application they work with, and the steps to run when the application quits.

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>

#include "larkspire/desktop/platform/platform.hpp"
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

// Work that must be done before the process exits (restoring credentials, clearing a secret
// copy). Each step runs at most once; any thread.
class ShutdownSteps {
 public:
  // The id for remove.
  std::uint64_t add(std::function<void()> step);
  // Drops a step that has not run; nothing for an unknown id.
  void remove(std::uint64_t id);
  // Runs every step added so far, in the order added, each at most once.
  void run_all();

 private:
  std::mutex mutex_;
  std::uint64_t next_id_ = 1;
  std::map<std::uint64_t, std::function<void()>> steps_;
};

struct Integration {
  Integration(Shell& shell, Runtime& runtime, platform::Platform& platform)
      : shell(shell), runtime(runtime), platform(platform) {}
  Integration(const Integration&) = delete;
  Integration& operator=(const Integration&) = delete;

  // The application: its shell (window `main`, events, the state registry, exit) and runtime.
  Shell& shell;
  Runtime& runtime;
  platform::Platform& platform;

  PendingTarget pending_target;
  // Written once during set-up, on the main thread.
  bool hotkey_registered = false;
  ShutdownSteps shutdown_steps;
  // Set by shutdown_integrations; the idle watcher ends at its next wake.
  std::atomic<bool> stopping{false};
  // Held by the typing job that runs, so that jobs type one at a time.
  std::mutex typing;
};

// Runs the shutdown steps; the shell's Quit calls it before the process exits.
void shutdown_integrations(Integration& integration);

}  // namespace larkspire::desktop::integrations
