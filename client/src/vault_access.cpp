#include "vault_access.hpp"

#include "error_lift.hpp"

namespace larkspire::client {

ClientResult<const core::UnlockedKeys*> require_unlocked(Client& client) {
  if (!client.session()) return core::fail(ClientError::of(ClientErrorKind::Locked));
  return &client.session()->keys;
}

ClientResult<core::Key32> open_vault_key(Client& client, const VaultRow& vault) {
  auto keys = LARKSPIRE_TRY(require_unlocked(client));
  return core_to_client(core::unwrap_key(*keys, vault.wrapped_key));
}

ClientResult<std::optional<core::Key32>> open_vault_key_if_readable(Client& client,
                                                                    const VaultRow& vault) {
  auto key = open_vault_key(client, vault);
  if (key) return std::optional<core::Key32>(std::move(*key));
  if (key.error().kind == ClientErrorKind::Core) return std::optional<core::Key32>();
  return core::fail(std::move(key).error());
}

ClientResult<VaultRow> vault_or_not_found(Client& client, const core::Uuid& vault_id) {
  auto row = LARKSPIRE_TRY(store_to_client(client.store().get_vault(vault_id)));
  if (!row) return core::fail(ClientError::of(ClientErrorKind::NotFound));
  return std::move(*row);
}

ClientResult<core::WrappedKey> seal_vault_key_for(std::span<const std::uint8_t> public_key,
                                                  const core::Key32& vault_key) {
  auto recipient = core::Key32::from_bytes(public_key);
  if (!recipient) return core::fail(ClientError::of(ClientErrorKind::BadResponse));
  return core_to_client(core::wrap_key(*recipient, vault_key));
}

}  // namespace larkspire::client
