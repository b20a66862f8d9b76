#include "command_task.hpp"

#include "larkspire/desktop/commands/dispatcher.hpp"
#include "larkspire/desktop/commands/frame_texts.hpp"
#include "larkspire/desktop/runtime/app_state.hpp"

namespace larkspire::desktop {
namespace {

// Runs the operation with the permit and answers after releasing it, whatever happens.
void run_locked(DeferredOperation& operation, AppState::Guard guard, Responder& responder) {
  try {
    DeferredReply reply = operation(guard.client());
    guard.release();
    reply(responder);
  } catch (...) {
    guard.release();
    // Nothing when the reply has answered or moved the responder on.
    responder.answer(unforeseen_failure_reply(std::current_exception()));
  }
}

// A task whose reply is written at once, in the deferred form.
DeferredOperation deferred(LockedOperation operation) {
  return [operation = std::move(operation)](client::Client& client) mutable -> DeferredReply {
    return [write = operation(client)](Responder& responder) mutable { responder.answer(write()); };
  };
}

DeferredStart start_of(const CommandSpec& spec, CommandInputs& inputs) {
  if (spec.deferred_handler != nullptr) return spec.deferred_handler(inputs);
  TaskStart start = spec.task_handler(inputs);
  if (!start) return core::fail(std::move(start).error());
  return deferred(std::move(*start));
}

// Up to the lock: the state, then the arguments. Either answers at once or queues the
// operation on the lock, handing it the responder.
void begin(const CommandSpec& spec, CommandCall& call, StateRegistry& states) {
  std::shared_ptr<AppState> app = states.get<AppState>();
  if (!app) {
    call.responder.reject(state_not_managed_text(kAppStateKey, spec.name));
    return;
  }
  DeferredStart start = [&] {
    CommandArgs args(spec.name, call.args.value());
    CommandInputs inputs{spec.name, states, args};
    return start_of(spec, inputs);
  }();
  call.args.wipe();  // decoded: what the operation needs, it holds now
  if (!start) {
    call.responder.answer(std::move(start).error());
    return;
  }
  UniqueFunction<void(AppState::Guard)> continuation =
      [app, operation = std::move(*start), responder = std::move(call.responder)](
          AppState::Guard guard) mutable { run_locked(operation, std::move(guard), responder); };
  if (spec.preempts) {
    app->lock_preempting(std::move(continuation));
  } else {
    app->lock(std::move(continuation));
  }
}

}  // namespace

void start_command_task(const CommandSpec& spec, CommandCall call, StateRegistry& states,
                        TaskPool& tasks) {
  tasks.post([&spec, &states, call = std::move(call)]() mutable {
    try {
      begin(spec, call, states);
    } catch (...) {
      // The responder is still the call's unless the lock took it, and then the continuation
      // answers; answer() after an answer does nothing.
      call.responder.answer(unforeseen_failure_reply(std::current_exception()));
    }
  });
}

}  // namespace larkspire::desktop
