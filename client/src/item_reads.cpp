// Opened items and their one-time codes, from the local store alone.

#include "error_lift.hpp"
#include "larkspire/client/client.hpp"
#include "login_of.hpp"
#include "vault_access.hpp"

namespace larkspire::client {

ClientResult<ItemDetail> Client::load_item(const core::Uuid& vault_id, const core::Uuid& item_id) {
  // Both rows are looked up before the session, so a missing one reads "not found" even locked.
  auto vault = store_to_client(store().get_vault(vault_id));
  if (!vault) return core::fail(std::move(vault).error());
  if (!*vault) return core::fail(ClientError::of(ClientErrorKind::NotFound));
  auto row = store_to_client(store().get_item(vault_id, item_id));
  if (!row) return core::fail(std::move(row).error());
  if (!*row) return core::fail(ClientError::of(ClientErrorKind::NotFound));

  auto key = open_vault_key(*this, **vault);
  if (!key) return core::fail(std::move(key).error());
  auto item = core_to_client(core::decrypt_item(*key, vault_id, item_id, (*row)->blob));
  if (!item) return core::fail(std::move(item).error());
  return ItemDetail{item_id, vault_id, (*row)->revision, std::move(*item)};
}

ClientResult<core::TotpCode> Client::item_totp(const core::Uuid& vault_id,
                                               const core::Uuid& item_id) {
  auto detail = load_item(vault_id, item_id);
  if (!detail) return core::fail(std::move(detail).error());
  const core::LoginData* login = login_of(detail->item);
  if (login == nullptr || !login->totp) {
    return core::fail(ClientError::of(ClientErrorKind::NotFound));
  }
  return core_to_client(core::totp_code_now(*login->totp));
}

}  // namespace larkspire::client
