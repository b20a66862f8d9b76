#pragma once
// Vault-key rotation, shared by rotate_key and remove_member.

#include <optional>

#include "larkspire/client/client.hpp"

namespace larkspire::client {

// How many times a rotation that the server refuses as stale (409) is sent again, each time
// after a synchronisation: at most four rotate requests in all.
inline constexpr int kRotationRetries = 3;

// Replaces the vault's key: every member of the server's list receives the new key, and the
// vault name and every stored item are sealed again under it, each item entry with the stored
// revision it was sealed from. Refused before anything is sent when the list lacks the
// signed-in account with the session's public key, or still holds `removed`. When the server
// refuses the rotation as stale, the store is synchronised and the rotation made again from the
// fresh copies; after the last retry, or when that synchronisation fails, the answer is
// ClientErrorKind::Conflict.
ClientResult<core::Ok> rotate_vault_key(Client& client, const core::Uuid& vault_id,
                                        const std::optional<core::Uuid>& removed);

}  // namespace larkspire::client
