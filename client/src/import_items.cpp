// Importing parsed items into one vault: every item whose duplicate key is not in the vault yet
// is saved as a new item, one after the other; the first failure ends the import.

#include <unordered_set>

#include "larkspire/client/client.hpp"

namespace larkspire::client {

ClientResult<ImportReport> Client::import_items(const core::Uuid& vault_id,
                                                std::vector<core::Item> items) {
  LARKSPIRE_TRY(sync());

  auto existing = LARKSPIRE_TRY(list_item_summaries(vault_id));
  std::unordered_set<ImportKey, ImportKeyHash> keys;
  keys.reserve(existing.size() + items.size());
  for (const ItemSummary& summary : existing) {
    // An item that cannot be read keeps no imported twin out.
    auto detail = load_item(vault_id, summary.id);
    if (detail) keys.insert(import_key(detail->item));
  }

  ImportReport report;
  for (core::Item& item : items) {
    if (!keys.insert(import_key(item)).second) {
      report.skipped.push_back(item.name);
      continue;
    }
    LARKSPIRE_TRY(save_item(vault_id, std::nullopt, item));
    ++report.imported;
  }
  return report;
}

}  // namespace larkspire::client
