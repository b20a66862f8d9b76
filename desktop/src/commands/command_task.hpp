#pragma once
// The frame of every task command: check the services, decode the arguments, take the lock, run
// the one operation, release the lock, answer.

#include <optional>
#include <string>

#include "larkspire/desktop/commands/command_set.hpp"
#include "larkspire/desktop/runtime/task_pool.hpp"

namespace larkspire::desktop {

// The state text for the first service the command needs that is not set up, in the frame's
// order: AppState (key `state`) for a task, then the integrations (key `integration`) for a
// command that declares them; the unforeseen failure's text for missing desktop services. None
// when it has them all.
std::optional<std::string> missing_service_text(const CommandSpec& spec,
                                                const CommandServices& services);

// Posts the call's task to the pool and returns at once.
void start_command_task(const CommandSpec& spec, CommandCall call, const CommandServices& services,
                        TaskPool& tasks);

}  // namespace larkspire::desktop
