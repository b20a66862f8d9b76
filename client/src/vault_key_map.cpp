#include "vault_key_map.hpp"

#include "error_lift.hpp"
#include "vault_access.hpp"

namespace larkspire::client {

ClientResult<VaultKeyMap> open_every_vault_key(Client& client) {
  auto vaults = LARKSPIRE_TRY(store_to_client(client.store().list_vaults()));
  VaultKeyMap map;
  for (const VaultRow& vault : vaults) {
    auto key = LARKSPIRE_TRY(open_vault_key_if_readable(client, vault));
    if (key) {
      map.keys.insert_or_assign(vault.id, std::move(*key));
    } else {
      map.unreadable.insert(vault.id);
    }
  }
  return map;
}

}  // namespace larkspire::client
