#pragma once
// Vault-key rotation, shared by rotate_key and remove_member.

#include <optional>

#include "larkspire/client/client.hpp"

namespace larkspire::client {

// Replaces the vault's key: every member of the server's list receives the new key, and the
// vault name and every stored item are sealed again under it. Refused before anything is sent
// when the list lacks the signed-in account with the session's public key, or still holds
// `removed`.
ClientResult<core::Ok> rotate_vault_key(Client& client, const core::Uuid& vault_id,
                                        const std::optional<core::Uuid>& removed);

}  // namespace larkspire::client
