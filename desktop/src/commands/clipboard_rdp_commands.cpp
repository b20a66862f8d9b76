// copy_text (inline) and connect_rdp (a task that holds the lock only to load the item), both on
// the desktop services (platform, quit steps, credential loans); neither needs Integration.

#include <memory>
#include <variant>

#include "command_groups.hpp"
#include "larkspire/client/client.hpp"
#include "larkspire/desktop/integrations/clipboard_copy.hpp"
#include "larkspire/desktop/integrations/desktop_services.hpp"
#include "larkspire/desktop/integrations/rdp_launch.hpp"
#include "larkspire/desktop/platform/platform.hpp"

namespace larkspire::desktop {
namespace {

using integrations::DesktopServices;

CommandReply copy_text(CommandInputs& in) {
  const core::SecretString text = LARKSPIRE_TRY(in.args.text("text"));
  const bool secret = LARKSPIRE_TRY(in.args.flag("secret"));
  DesktopServices& desktop = *in.desktop();
  platform::Platform& os = desktop.platform;
  const integrations::ClipboardServices services{os.clipboard, os.clock, os.threads,
                                                 desktop.shutdown_steps};
  LARKSPIRE_TRY(integrations::copy_to_clipboard(services, text, secret));
  return null_reply();
}

TaskStart connect_rdp(CommandInputs& in) {
  auto vault = LARKSPIRE_TRY(in.args.uuid("vaultId"));
  auto item = LARKSPIRE_TRY(in.args.uuid("itemId"));
  return under_lock([vault, item, desktop = in.desktop()](client::Client& client) -> Reply {
    client::ClientResult<client::ItemDetail> detail = client.load_item(vault, item);
    // Everything below runs after the lock has been released.
    return [detail = std::move(detail), desktop]() mutable -> CommandReply {
      const client::ItemDetail loaded = LARKSPIRE_TRY(std::move(detail));
      const auto* rdp = std::get_if<core::RdpData>(&loaded.item.data);
      if (rdp == nullptr) return error_reply(integrations::kNotRdpItemText);
      platform::Platform& os = desktop->platform;
      const integrations::RdpServices services{os.remote_desktop, os.clock, os.threads,
                                               desktop->shutdown_steps};
      if (auto error = integrations::launch_rdp(services, *rdp)) return error_reply(*error);
      return null_reply();
    };
  });
}

}  // namespace

void add_clipboard_rdp_commands(CommandSet& set) {
  set.add_inline("copy_text", copy_text, Needs::kDesktop);
  set.add_task("connect_rdp", connect_rdp, Needs::kDesktop);
}

}  // namespace larkspire::desktop
