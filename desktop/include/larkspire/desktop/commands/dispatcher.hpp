#pragma once
// Routes each call of the page to its command: inline commands are answered before dispatch
// returns; every other command becomes a task on the pool, which answers when it ends. The
// dispatching thread never waits for the lock or the network.

#include "larkspire/desktop/commands/command_services.hpp"
#include "larkspire/desktop/commands/command_set.hpp"
#include "larkspire/desktop/runtime/task_pool.hpp"
#include "larkspire/desktop/shell/command_call.hpp"

namespace larkspire::desktop {

class Dispatcher {
 public:
  // The services, the pool and the dispatcher must outlive every task it starts. The set-up
  // hook fills in the services before the first call.
  Dispatcher(const CommandServices& services, TaskPool& tasks,
             CommandSet commands = default_command_set());
  Dispatcher(const Dispatcher&) = delete;
  Dispatcher& operator=(const Dispatcher&) = delete;

  // False, with the call untouched, when no command has this name; true when the call has been
  // answered (inline) or handed to its task.
  bool dispatch_command(CommandCall& call);

 private:
  const CommandServices& services_;
  TaskPool& tasks_;
  CommandSet commands_;
};

// The reply for a failure that escaped an operation: an exception, a failed allocation, the
// system random generator failing.
CommandReply unforeseen_failure_reply(std::exception_ptr failure);

}  // namespace larkspire::desktop
