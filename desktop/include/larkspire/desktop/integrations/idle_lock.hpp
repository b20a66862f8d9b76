#pragma once
// The idle lock: a watcher thread that locks an unlocked session after 15 minutes without input.

#include <chrono>
#include <memory>
#include <string_view>

#include "larkspire/desktop/integrations/integration.hpp"
#include "larkspire/desktop/runtime/unique_function.hpp"

namespace larkspire::desktop::integrations {

inline constexpr std::chrono::milliseconds kIdleTestInterval{15000};
// A session without input for this long is locked.
inline constexpr std::chrono::minutes kIdleLockAfter{15};
inline constexpr std::string_view kIdleLockUnavailableNotice =
    "Automatic locking after 15 minutes is not available on this desktop.";
static_assert(kIdleLockAfter == std::chrono::minutes(15), "the notice names the idle time");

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

}  // namespace larkspire::desktop::integrations
