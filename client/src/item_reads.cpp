// Opened items and their one-time codes, from the local store alone.

#include "error_lift.hpp"
#include "larkspire/client/client.hpp"
#include "login_of.hpp"
#include "vault_access.hpp"

namespace larkspire::client {

ClientResult<ItemDetail> Client::load_item(const core::Uuid& vault_id, const core::Uuid& item_id) {
  // Both rows are looked up before the session, so a missing one reads "not found" even locked.
  auto vault = LARKSPIRE_TRY(store_to_client(store().get_vault(vault_id)));
  if (!vault) return core::fail(ClientError::of(ClientErrorKind::NotFound));
  auto row = LARKSPIRE_TRY(store_to_client(store().get_item(vault_id, item_id)));
  if (!row) return core::fail(ClientError::of(ClientErrorKind::NotFound));

  auto key = LARKSPIRE_TRY(open_vault_key(*this, *vault));
  auto item = LARKSPIRE_TRY(core_to_client(core::decrypt_item(key, vault_id, item_id, row->blob)));
  return ItemDetail{item_id, vault_id, row->revision, std::move(item)};
}

ClientResult<core::TotpCode> Client::item_totp(const core::Uuid& vault_id,
                                               const core::Uuid& item_id) {
  auto detail = LARKSPIRE_TRY(load_item(vault_id, item_id));
  const core::LoginData* login = login_of(detail.item);
  if (login == nullptr || !login->totp) {
    return core::fail(ClientError::of(ClientErrorKind::NotFound));
  }
  return core_to_client(core::totp_code_now(*login->totp));
}

}  // namespace larkspire::client
