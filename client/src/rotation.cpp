#include "rotation.hpp"

#include <algorithm>
#include <array>

#include "error_lift.hpp"
#include "larkspire/client/server_request.hpp"
#include "larkspire/core/base64.hpp"
#include "vault_access.hpp"

namespace larkspire::client {

namespace {

// What an item blob is bound to: the vault id's bytes, then the item id's.
std::array<std::uint8_t, 2 * core::Uuid::kSize> item_context(const core::Uuid& vault_id,
                                                             const core::Uuid& item_id) {
  std::array<std::uint8_t, 2 * core::Uuid::kSize> context;
  auto next = std::copy(vault_id.bytes().begin(), vault_id.bytes().end(), context.begin());
  std::copy(item_id.bytes().begin(), item_id.bytes().end(), next);
  return context;
}

// The plaintext of a blob sealed under the old key, kept as bytes: other clients may have
// written members or kinds that this one cannot read, and those must survive the new seal.
ClientResult<core::SecretBytes> open_with(const core::Key32& key,
                                          std::span<const std::uint8_t> blob,
                                          std::span<const std::uint8_t> context) {
  return core_to_client(core::open_sealed(key, blob, context));
}

bool holds(const ApiMember& member, const core::Uuid& user_id, const core::Key32& public_key) {
  return member.user_id == user_id &&
         std::equal(member.public_key.begin(), member.public_key.end(), public_key.bytes().begin(),
                    public_key.bytes().end());
}

// The new key goes only to the server's list, so a list without this account with its own key
// would lock it out of the vault, and one that still holds a removed member would hand it the
// new key.
ClientResult<core::Ok> check_recipients(Client& client, const std::vector<ApiMember>& members,
                                        const std::optional<core::Uuid>& removed) {
  auto keys = LARKSPIRE_TRY(require_unlocked(client));
  auto profile = LARKSPIRE_TRY(store_to_client(client.store().load_profile()));
  if (!profile) return core::fail(ClientError::of(ClientErrorKind::BadResponse));
  const core::Uuid& own_id = profile->user_id;

  bool own_listed = std::any_of(members.begin(), members.end(), [&](const ApiMember& member) {
    return holds(member, own_id, keys->public_key);
  });
  bool removed_listed =
      removed && std::any_of(members.begin(), members.end(),
                             [&](const ApiMember& member) { return member.user_id == *removed; });
  if (!own_listed || removed_listed) {
    return core::fail(ClientError::of(ClientErrorKind::BadResponse));
  }
  return core::Ok{};
}

ClientResult<nlohmann::json> member_entries(const std::vector<ApiMember>& members,
                                            const core::Key32& new_key) {
  nlohmann::json entries = nlohmann::json::array();
  for (const ApiMember& member : members) {
    auto wrapped = LARKSPIRE_TRY(seal_vault_key_for(member.public_key, new_key));
    entries.push_back(
        {{"user_id", path_uuid(member.user_id)}, {"wrapped_key", core::b64_encode(wrapped)}});
  }
  return entries;
}

ClientResult<nlohmann::json> item_entries(Client& client, const core::Uuid& vault_id,
                                          const core::Key32& old_key, const core::Key32& new_key) {
  auto rows = LARKSPIRE_TRY(store_to_client(client.store().list_items(vault_id)));
  nlohmann::json entries = nlohmann::json::array();
  for (const ItemRow& row : rows) {
    const auto context = item_context(vault_id, row.id);
    auto plaintext = LARKSPIRE_TRY(open_with(old_key, row.blob, context));
    // With the revision it was sealed from, the server can refuse a copy that a later change
    // has made stale.
    entries.push_back({{"blob", core::b64_encode(core::seal(new_key, plaintext, context))},
                       {"id", path_uuid(row.id)},
                       {"revision", row.revision}});
  }
  return entries;
}

enum class Sent { Applied, Stale };

// One rotation from the store as it stands; Stale when the server refuses it as changed
// elsewhere (409), every other failure returned.
ClientResult<Sent> send_rotation(Client& client, const core::Uuid& vault_id,
                                 const std::optional<core::Uuid>& removed) {
  auto vault = LARKSPIRE_TRY(vault_or_not_found(client, vault_id));
  auto old_key = LARKSPIRE_TRY(open_vault_key(client, vault));
  const core::Key32 new_key = core::random_key();

  auto meta = LARKSPIRE_TRY(open_with(old_key, vault.meta, vault_id.bytes()));

  auto members = LARKSPIRE_TRY(client.list_members(vault_id));
  LARKSPIRE_TRY(check_recipients(client, members, removed));
  auto member_list = LARKSPIRE_TRY(member_entries(members, new_key));
  auto item_list = LARKSPIRE_TRY(item_entries(client, vault_id, old_key, new_key));

  // The stored version: the server raises it when it applies the rotation.
  const nlohmann::json body = {
      {"items", std::move(item_list)},
      {"key_version", vault.key_version},
      {"members", std::move(member_list)},
      {"meta", core::b64_encode(core::seal(new_key, meta, vault_id.bytes()))}};
  auto answer = client.api_request_text(HttpMethod::Post,
                                        "/v1/vaults/" + path_uuid(vault_id) + "/rotate", body);
  if (answer) return Sent::Applied;
  if (answer.error().kind == ClientErrorKind::Conflict) return Sent::Stale;
  return core::fail(std::move(answer).error());
}

}  // namespace

ClientResult<core::Ok> rotate_vault_key(Client& client, const core::Uuid& vault_id,
                                        const std::optional<core::Uuid>& removed) {
  LARKSPIRE_TRY(client.sync());
  for (int again = 0;; ++again) {
    if (LARKSPIRE_TRY(send_rotation(client, vault_id, removed)) == Sent::Applied) {
      return client.sync();
    }
    // Load what changed meanwhile and seal again from it; a synchronisation that fails ends
    // the rotation as a refused write does.
    const bool synced = static_cast<bool>(client.sync());
    if (!synced || again == kRotationRetries) {
      return core::fail(ClientError::of(ClientErrorKind::Conflict));
    }
  }
}

ClientResult<core::Ok> Client::rotate_key(const core::Uuid& vault_id) {
  return rotate_vault_key(*this, vault_id, std::nullopt);
}

}  // namespace larkspire::client
