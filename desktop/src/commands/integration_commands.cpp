// The auto-type commands and the integrations' inline commands, all of which need Integration;
// the auto-type commands hold the AppState lock only around their client call.

#include "command_groups.hpp"
#include "larkspire/client/client.hpp"
#include "larkspire/desktop/integrations/autotype.hpp"
#include "larkspire/desktop/integrations/integration_info.hpp"
#include "larkspire/desktop/integrations/main_window.hpp"

namespace larkspire::desktop {
namespace {

using integrations::Integration;

CommandReply cancel_autotype(CommandInputs& in) {
  in.integration()->pending_target.clear();
  return null_reply();
}

CommandReply integration_info(CommandInputs& in) {
  integrations::IntegrationInfo info;
  info.hotkey_registered = in.integration()->hotkey_registered;
  return core::SecretString(integrations::integration_info_json(info));
}

TaskStart pending_autotype(CommandInputs& in) {
  const std::shared_ptr<Integration>& integration = in.integration();
  // Nothing pending: null at once, without waiting for the lock.
  std::optional<platform::WindowHandle> target = integrations::previous_window(*integration);
  if (!target) return answer_at_once(core::SecretString("null"));
  std::string title = integration->platform.windows.window_title(*target);
  return under_lock([title = std::move(title)](client::Client& client) -> Reply {
    auto candidates = client.autotype_candidates(title);
    integrations::AutotypePick pick{title, {}};
    // Any failure, Locked included: no candidates.
    if (candidates) pick.candidates = std::move(*candidates);
    return [pick = std::move(pick)] {
      return CommandReply(core::SecretString(integrations::autotype_pick_json(pick)));
    };
  });
}

// After the keystrokes are ready: takes the target, clears it and types on the blocking pool,
// which answers.
DeferredReply type_chosen(std::shared_ptr<Integration> integration,
                          client::ClientResult<std::vector<core::AutotypeStep>> sequence) {
  return [integration = std::move(integration),
          sequence = std::move(sequence)](Responder& responder) mutable {
    if (!sequence) {
      responder.answer(core::fail(CommandError(sequence.error())));
      return;
    }
    integrations::TargetJob job;
    job.target = integrations::previous_window(*integration);
    integration->pending_target.clear();
    job.main_handle = integrations::main_window_hwnd(integration->shell);
    job.main_window = integration->shell.main_window();
    job.steps = integrations::typing_steps(std::move(*sequence));
    integration->runtime.blocking().post(
        [integration, job = std::move(job), responder = std::move(responder)]() mutable {
          try {
            auto typed = integrations::type_into_target(*integration, job);
            responder.answer(typed ? null_reply() : error_reply(typed.error()));
          } catch (...) {
            responder.reject(integrations::kTypingFailedText);
          }
        });
  };
}

DeferredStart autotype_item(CommandInputs& in) {
  std::shared_ptr<Integration> integration = in.integration();
  const core::Uuid vault = LARKSPIRE_TRY(in.args.uuid("vaultId"));
  const core::Uuid item = LARKSPIRE_TRY(in.args.uuid("itemId"));
  return under_lock_deferred([integration, vault, item](client::Client& client) mutable {
    return type_chosen(std::move(integration), client.autotype_sequence(vault, item));
  });
}

}  // namespace

void add_integration_commands(CommandSet& set) {
  set.add_inline("cancel_autotype", cancel_autotype, Needs::kIntegration);
  set.add_inline("integration_info", integration_info, Needs::kIntegration);
  set.add_task("pending_autotype", pending_autotype, Needs::kIntegration);
  set.add_deferred_task("autotype_item", autotype_item, Needs::kIntegration);
}

}  // namespace larkspire::desktop
