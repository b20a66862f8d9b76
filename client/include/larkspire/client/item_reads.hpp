#pragma once
// Reads of vault contents from the local store alone: opened items, one-time codes, the item and
// vault lists, and auto-type candidates with their keystroke plans.

#include <optional>
#include <string_view>
#include <vector>

#include "larkspire/client/client.hpp"
#include "larkspire/core/autotype.hpp"
#include "larkspire/core/totp.hpp"

namespace larkspire::client {

// NotFound (vault or item row missing) comes before Locked.
ClientResult<ItemDetail> load_item(Client& client, const core::Uuid& vault_id,
                                   const core::Uuid& item_id);
ClientResult<core::TotpCode> item_totp(Client& client, const core::Uuid& vault_id,
                                       const core::Uuid& item_id);
ClientResult<std::vector<ItemSummary>> list_item_summaries(
    Client& client, const std::optional<core::Uuid>& vault_id);
ClientResult<std::vector<VaultSummary>> list_vault_summaries(Client& client);
ItemSummary item_summary(const core::Uuid& vault_id, const core::Uuid& item_id, core::Item item);
// Full Unicode lower-casing, then byte order of the UTF-8 texts.
bool by_name_ci(std::string_view a, std::string_view b);
ClientResult<std::vector<ItemSummary>> autotype_candidates(Client& client, std::string_view title);
ClientResult<std::vector<core::AutotypeStep>> autotype_sequence(Client& client,
                                                                const core::Uuid& vault_id,
                                                                const core::Uuid& item_id);

}  // namespace larkspire::client
