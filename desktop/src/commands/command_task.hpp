#pragma once
// The frame of every task command: find AppState, decode the arguments, take the lock, run the
// one operation, release the lock, answer.

#include "larkspire/desktop/commands/command_set.hpp"
#include "larkspire/desktop/runtime/task_pool.hpp"

namespace larkspire::desktop {

// Posts the call's task to the pool and returns at once.
void start_command_task(const CommandSpec& spec, CommandCall call, StateRegistry& states,
                        TaskPool& tasks);

}  // namespace larkspire::desktop
