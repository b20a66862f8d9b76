// copy_text (inline) and connect_rdp (a task that holds the lock only to load the item).

#include <memory>
#include <variant>

#include "command_groups.hpp"
#include "larkspire/client/client.hpp"
#include "larkspire/desktop/commands/frame_texts.hpp"
#include "larkspire/desktop/integrations/clipboard_copy.hpp"
#include "larkspire/desktop/integrations/integration.hpp"
#include "larkspire/desktop/integrations/rdp_launch.hpp"
#include "larkspire/desktop/platform/platform.hpp"

namespace larkspire::desktop {
namespace {

using integrations::Integration;

// The integration's quit steps as the clipboard and Remote Desktop logic see them.
class QuitSteps final : public integrations::ShutdownHooks {
 public:
  explicit QuitSteps(integrations::ShutdownSteps& steps) : steps_(steps) {}
  std::uint64_t add(std::function<void()> step) override { return steps_.add(std::move(step)); }
  void remove(std::uint64_t id) override { steps_.remove(id); }

 private:
  integrations::ShutdownSteps& steps_;
};

// What copies and launches share beyond the Integration state, registered beside it on first
// use and kept for the life of the process (their threads refer to it).
struct CopyAndLaunchState {
  explicit CopyAndLaunchState(Integration& integration)
      : quit_steps(integration.shutdown_steps), loans(integration.platform.credentials) {}
  QuitSteps quit_steps;
  integrations::CredentialLoans loans;
};

std::shared_ptr<CopyAndLaunchState> copy_and_launch_state(StateRegistry& states,
                                                          Integration& integration) {
  if (auto state = states.get<CopyAndLaunchState>()) return state;
  states.manage(std::make_shared<CopyAndLaunchState>(integration));
  return states.get<CopyAndLaunchState>();  // the first registered, should two race
}

CommandReply copy_text(CommandInputs& in) {
  auto text = in.args.text("text");
  if (!text) return CommandReply::error(text.error());
  auto secret = in.args.flag("secret");
  if (!secret) return CommandReply::error(secret.error());
  std::shared_ptr<Integration> integration = in.states.get<Integration>();
  if (!integration) {
    return CommandReply::error(state_not_managed_text(kIntegrationKey, in.name));
  }
  auto shared = copy_and_launch_state(in.states, *integration);
  platform::Platform& os = integration->platform;
  const integrations::ClipboardServices services{os.clipboard, os.clock, os.threads,
                                                 shared->quit_steps};
  if (auto error = integrations::copy_to_clipboard(services, *text, *secret)) {
    return CommandReply::error(*error);
  }
  return CommandReply::null();
}

TaskStart connect_rdp(CommandInputs& in) {
  std::shared_ptr<Integration> integration = in.states.get<Integration>();
  if (!integration) return reject(state_not_managed_text(kIntegrationKey, in.name));
  LARKSPIRE_DECODE(vault, in.args.uuid("vaultId"));
  LARKSPIRE_DECODE(item, in.args.uuid("itemId"));
  auto shared = copy_and_launch_state(in.states, *integration);
  return under_lock([vault, item, integration, shared](client::Client& client) -> Reply {
    client::ClientResult<client::ItemDetail> detail = client.load_item(vault, item);
    // Everything below runs after the lock has been released.
    return [detail = std::move(detail), integration, shared]() mutable -> CommandReply {
      if (!detail) return CommandReply::error(detail.error().message());
      const auto* rdp = std::get_if<core::RdpData>(&detail->item.data);
      if (rdp == nullptr) return CommandReply::error(integrations::kNotRdpItemText);
      platform::Platform& os = integration->platform;
      const integrations::RdpServices services{os.remote_desktop, os.clock, os.threads,
                                               shared->quit_steps, shared->loans};
      if (auto error = integrations::launch_rdp(services, *rdp)) {
        return CommandReply::error(*error);
      }
      return CommandReply::null();
    };
  });
}

}  // namespace

void add_clipboard_rdp_commands(CommandSet& set) {
  set.add_inline("copy_text", copy_text);
  set.add_task("connect_rdp", connect_rdp);
}

}  // namespace larkspire::desktop
