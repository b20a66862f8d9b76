#pragma once
// The command groups, one file each; default_command_set adds them all.

#include "larkspire/desktop/commands/command_set.hpp"

namespace larkspire::desktop {

void add_inline_commands(CommandSet& set);         // platform, parse_totp
void add_account_commands(CommandSet& set);        // status, register, login, lock, sync
void add_vault_commands(CommandSet& set);          // vaults, members, rotation, invites
void add_item_commands(CommandSet& set);           // items, one-time codes, imports
void add_integration_commands(CommandSet& set);    // auto-type, integration_info
void add_clipboard_rdp_commands(CommandSet& set);  // copy_text, connect_rdp

}  // namespace larkspire::desktop
