// copy_text (inline) and connect_rdp (a task that holds the lock only to load the item), both on
// the integrations' platform, quit steps and credential loans.

#include <memory>
#include <variant>

#include "command_groups.hpp"
#include "larkspire/client/client.hpp"
#include "larkspire/desktop/integrations/clipboard_copy.hpp"
#include "larkspire/desktop/integrations/integration.hpp"
#include "larkspire/desktop/integrations/rdp_launch.hpp"
#include "larkspire/desktop/platform/platform.hpp"

namespace larkspire::desktop {
namespace {

using integrations::Integration;

CommandReply copy_text(CommandInputs& in) {
  auto text = in.args.text("text");
  if (!text) return CommandReply::error(text.error());
  auto secret = in.args.flag("secret");
  if (!secret) return CommandReply::error(secret.error());
  Integration& integration = *in.integration();
  platform::Platform& os = integration.platform;
  const integrations::ClipboardServices services{os.clipboard, os.clock, os.threads,
                                                 integration.shutdown_steps};
  if (auto error = integrations::copy_to_clipboard(services, *text, *secret)) {
    return CommandReply::error(*error);
  }
  return CommandReply::null();
}

TaskStart connect_rdp(CommandInputs& in) {
  LARKSPIRE_DECODE(vault, in.args.uuid("vaultId"));
  LARKSPIRE_DECODE(item, in.args.uuid("itemId"));
  return under_lock([vault, item, integration = in.integration()](client::Client& client) -> Reply {
    client::ClientResult<client::ItemDetail> detail = client.load_item(vault, item);
    // Everything below runs after the lock has been released.
    return [detail = std::move(detail), integration]() mutable -> CommandReply {
      if (!detail) return CommandReply::error(detail.error().message());
      const auto* rdp = std::get_if<core::RdpData>(&detail->item.data);
      if (rdp == nullptr) return CommandReply::error(integrations::kNotRdpItemText);
      platform::Platform& os = integration->platform;
      const integrations::RdpServices services{os.remote_desktop, os.clock, os.threads,
                                               integration->shutdown_steps,
                                               integration->credential_loans};
      if (auto error = integrations::launch_rdp(services, *rdp)) {
        return CommandReply::error(*error);
      }
      return CommandReply::null();
    };
  });
}

}  // namespace

void add_clipboard_rdp_commands(CommandSet& set) {
  set.add_inline("copy_text", copy_text, Needs::kIntegration);
  set.add_task("connect_rdp", connect_rdp, Needs::kIntegration);
}

}  // namespace larkspire::desktop
