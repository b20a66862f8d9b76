#pragma once
// The lock routine that the tray's Lock and the idle lock share.

#include <memory>

#include "larkspire/desktop/integrations/integration.hpp"
#include "larkspire/desktop/runtime/unique_function.hpp"

namespace larkspire::desktop::integrations {

// Logs the client out under the AppState lock, clears the pending target and sends `locked`.
// Asynchronous: done (if any) runs once all of it has happened. While it waits for the lock, a
// running sync or import stops early (AppState::lock_preempting).
void lock_and_notify(std::shared_ptr<Integration> integration, UniqueFunction<void()> done = {});

}  // namespace larkspire::desktop::integrations
