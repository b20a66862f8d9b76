#pragma once
// The keys of every stored vault, opened once for the length of one list call.

#include <map>

#include "larkspire/client/client.hpp"

namespace larkspire::client {

// Each key wipes itself when the map goes.
using VaultKeyMap = std::map<core::Uuid, core::Key32>;

// Opens the key of every stored vault in the store's order; the first that does not open fails
// the whole map (Locked without a session, Core, Store).
ClientResult<VaultKeyMap> open_every_vault_key(Client& client);

}  // namespace larkspire::client
