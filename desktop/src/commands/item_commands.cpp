// Item lists and reads, saves and deletes, one-time codes and imports.

#include "command_groups.hpp"
#include "larkspire/client/client.hpp"
#include "larkspire/client/import.hpp"
#include "larkspire/core/totp.hpp"

namespace larkspire::desktop {
namespace {

using client::Client;

// The vault and item ids that get_item, delete_item and totp decode, in that order.
struct ItemRef {
  core::Uuid vault;
  core::Uuid item;
};

core::Result<ItemRef, std::string> item_ref(const CommandArgs& args) {
  auto vault = args.uuid("vaultId");
  if (!vault) return core::fail(std::move(vault).error());
  auto item = args.uuid("itemId");
  if (!item) return core::fail(std::move(item).error());
  return ItemRef{*vault, *item};
}

TaskStart list_items(CommandInputs&) {
  return under_lock([](Client& c) {
    return reply_with(c.list_item_summaries(std::nullopt), client::item_summaries_json);
  });
}

TaskStart get_item(CommandInputs& in) {
  LARKSPIRE_DECODE(ref, item_ref(in.args));
  return under_lock([ref](Client& c) {
    return reply_with(c.load_item(ref.vault, ref.item), client::item_detail_json);
  });
}

// baseRevision: the revision the page read the item at, so that a newer one stored meanwhile (by
// a sync) ends in a conflict instead of being overwritten.
TaskStart save_item(CommandInputs& in) {
  LARKSPIRE_DECODE(vault, in.args.uuid("vaultId"));
  LARKSPIRE_DECODE(id, in.args.optional_uuid("itemId"));
  LARKSPIRE_DECODE(item, in.args.item("item"));
  LARKSPIRE_DECODE(base, in.args.optional_non_negative("baseRevision"));
  return under_lock([vault, id, item = std::move(item), base](Client& c) {
    return reply_uuid(c.save_item(vault, id, item, base));
  });
}

TaskStart delete_item(CommandInputs& in) {
  LARKSPIRE_DECODE(ref, item_ref(in.args));
  LARKSPIRE_DECODE(base, in.args.optional_non_negative("baseRevision"));
  return under_lock(
      [ref, base](Client& c) { return reply_null(c.delete_item(ref.vault, ref.item, base)); });
}

TaskStart totp(CommandInputs& in) {
  LARKSPIRE_DECODE(ref, item_ref(in.args));
  return under_lock([ref](Client& c) {
    return reply_with(c.item_totp(ref.vault, ref.item), core::totp_code_json);
  });
}

// The document is parsed before the lock: a refused one needs no session and waits for no one.
TaskStart import_items(CommandInputs& in) {
  LARKSPIRE_DECODE(vault, in.args.uuid("vaultId"));
  LARKSPIRE_DECODE(document, in.args.text("json"));
  auto items = client::parse_import(document);
  if (!items) return reject(items.error().message());
  return under_lock([vault, items = std::move(*items)](Client& c) mutable {
    return reply_with(c.import_items(vault, std::move(items)), client::import_report_json);
  });
}

}  // namespace

void add_item_commands(CommandSet& set) {
  set.add_task("list_items", list_items);
  set.add_task("get_item", get_item);
  set.add_task("save_item", save_item);
  set.add_task("delete_item", delete_item);
  set.add_task("totp", totp);
  set.add_task("import_items", import_items);
}

}  // namespace larkspire::desktop
