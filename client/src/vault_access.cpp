#include "vault_access.hpp"

namespace larkspire::client {

ClientResult<const core::UnlockedKeys*> require_unlocked(Client& client) {
  if (!client.session()) return core::fail(ClientError::of(ClientErrorKind::Locked));
  return &client.session()->keys;
}

ClientResult<core::Key32> open_vault_key(Client& client, const VaultRow& vault) {
  auto keys = require_unlocked(client);
  if (!keys) return core::fail(std::move(keys).error());
  auto key = core::unwrap_key(**keys, vault.wrapped_key);
  if (!key) return core::fail(ClientError::from_core(std::move(key).error()));
  return std::move(*key);
}

ClientResult<std::optional<core::Key32>> open_vault_key_if_readable(Client& client,
                                                                    const VaultRow& vault) {
  auto key = open_vault_key(client, vault);
  if (key) return std::optional<core::Key32>(std::move(*key));
  if (key.error().kind == ClientErrorKind::Core) return std::optional<core::Key32>();
  return core::fail(std::move(key).error());
}

ClientResult<VaultRow> vault_or_not_found(Client& client, const core::Uuid& vault_id) {
  auto row = client.store().get_vault(vault_id);
  if (!row) return core::fail(ClientError::from_store(std::move(row).error()));
  if (!*row) return core::fail(ClientError::of(ClientErrorKind::NotFound));
  return std::move(**row);
}

ClientResult<core::WrappedKey> seal_vault_key_for(std::span<const std::uint8_t> public_key,
                                                  const core::Key32& vault_key) {
  auto recipient = core::Key32::from_bytes(public_key);
  if (!recipient) return core::fail(ClientError::of(ClientErrorKind::BadResponse));
  auto wrapped = core::wrap_key(*recipient, vault_key);
  if (!wrapped) return core::fail(ClientError::from_core(std::move(wrapped).error()));
  return std::move(*wrapped);
}

}  // namespace larkspire::client
