// Importing parsed items into one vault: every item whose duplicate key is not in the vault yet
// is saved as a new item, one after the other; the first failure ends the import.

#include <unordered_set>

#include "larkspire/client/client.hpp"

namespace larkspire::client {
namespace {

// A stopped import: what it saved stays, and importing the document again saves the rest.
ClientError stopped_after(std::uint64_t saved) {
  if (saved == 0) return ClientError::bad_import("stopped by a lock before any item was saved");
  std::string count = saved == 1 ? "1 item was" : std::to_string(saved) + " items were";
  return ClientError::bad_import("stopped by a lock after " + count +
                                 " saved; importing the file again saves the rest");
}

}  // namespace

ClientResult<ImportReport> Client::import_items(const core::Uuid& vault_id,
                                                std::vector<core::Item> items, OnCancel on_cancel) {
  auto synced = sync(on_cancel);
  if (!synced) {
    const ClientError& error = synced.error();
    if (error.kind == ClientErrorKind::Network && is_cancelled(error.text)) {
      return core::fail(stopped_after(0));
    }
    return core::fail(std::move(synced).error());
  }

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
    // Between two saves only: a save that has been sent is never cut off, so what the server
    // stored is stored here too.
    if (on_cancel == OnCancel::Stop && http_.cancel_raised()) {
      return core::fail(stopped_after(report.imported));
    }
    LARKSPIRE_TRY(save_item(vault_id, std::nullopt, item));
    ++report.imported;
  }
  return report;
}

}  // namespace larkspire::client
