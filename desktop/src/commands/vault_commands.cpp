// Vaults, their members, key rotation and invitations.

#include "command_groups.hpp"
#include "larkspire/client/client.hpp"

namespace larkspire::desktop {
namespace {

using client::Client;

TaskStart list_vaults(CommandInputs&) {
  return under_lock(
      [](Client& c) { return reply_with(c.list_vault_summaries(), client::vault_summaries_json); });
}

TaskStart create_vault(CommandInputs& in) {
  auto name = LARKSPIRE_TRY(in.args.text("name"));
  return under_lock(
      [name = std::move(name)](Client& c) { return reply_uuid(c.create_vault(name)); });
}

TaskStart delete_vault(CommandInputs& in) {
  auto vault = LARKSPIRE_TRY(in.args.uuid("vaultId"));
  return under_lock([vault](Client& c) { return reply_null(c.delete_vault(vault)); });
}

TaskStart list_members(CommandInputs& in) {
  auto vault = LARKSPIRE_TRY(in.args.uuid("vaultId"));
  return under_lock(
      [vault](Client& c) { return reply_with(c.list_members(vault), client::members_json); });
}

TaskStart share_vault(CommandInputs& in) {
  auto vault = LARKSPIRE_TRY(in.args.uuid("vaultId"));
  auto email = LARKSPIRE_TRY(in.args.text("email"));
  auto role = LARKSPIRE_TRY(in.args.text("role"));
  return under_lock([vault, email = std::move(email), role = std::move(role)](Client& c) {
    return reply_null(c.share_vault(vault, email, role));
  });
}

TaskStart remove_member(CommandInputs& in) {
  auto vault = LARKSPIRE_TRY(in.args.uuid("vaultId"));
  auto user = LARKSPIRE_TRY(in.args.uuid("userId"));
  return under_lock([vault, user](Client& c) { return reply_null(c.remove_member(vault, user)); });
}

TaskStart rotate_key(CommandInputs& in) {
  auto vault = LARKSPIRE_TRY(in.args.uuid("vaultId"));
  return under_lock([vault](Client& c) { return reply_null(c.rotate_key(vault)); });
}

TaskStart create_invite(CommandInputs&) {
  return under_lock([](Client& c) { return reply_text(c.create_invite()); });
}

}  // namespace

void add_vault_commands(CommandSet& set) {
  set.add_task("list_vaults", list_vaults);
  set.add_task("create_vault", create_vault);
  set.add_task("delete_vault", delete_vault);
  set.add_task("list_members", list_members);
  set.add_task("share_vault", share_vault);
  set.add_task("remove_member", remove_member);
  set.add_task("rotate_key", rotate_key);
  set.add_task("create_invite", create_invite);
}

}  // namespace larkspire::desktop
