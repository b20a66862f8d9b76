#pragma once
// The session's key pair and the vault keys opened with it.

#include <optional>
#include <span>

#include "larkspire/client/client.hpp"

namespace larkspire::client {

// The session's key pair, or Locked.
ClientResult<const core::UnlockedKeys*> require_unlocked(Client& client);
// The vault key of a stored vault (wiped when the caller lets it go): Locked or Core.
ClientResult<core::Key32> open_vault_key(Client& client, const VaultRow& vault);
// The same for the lists, where a key that does not open (a member may store a broken one)
// makes that vault unreadable, not the list: none then; Locked without a session.
ClientResult<std::optional<core::Key32>> open_vault_key_if_readable(Client& client,
                                                                    const VaultRow& vault);
// The stored vault row, NotFound or Store.
ClientResult<VaultRow> vault_or_not_found(Client& client, const core::Uuid& vault_id);
// The vault key wrapped for a member: BadResponse unless the key has 32 bytes, Core when it is
// of low order.
ClientResult<core::WrappedKey> seal_vault_key_for(std::span<const std::uint8_t> public_key,
                                                  const core::Key32& vault_key);

}  // namespace larkspire::client
