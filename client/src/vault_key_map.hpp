#pragma once
// The keys of every stored vault, opened once for the length of one list call.

#include <map>
#include <set>

#include "larkspire/client/client.hpp"

namespace larkspire::client {

struct VaultKeyMap {
  std::map<core::Uuid, core::Key32> keys;  // each key wipes itself when the map goes
  std::set<core::Uuid> unreadable;         // stored vaults whose key does not open
};

// Opens the key of every stored vault in the store's order (Locked without a session, Store).
ClientResult<VaultKeyMap> open_every_vault_key(Client& client);

}  // namespace larkspire::client
