#include "faults/member_view.hpp"

#include <sstream>

#include "client/server_inspection.hpp"

namespace larkspire::testing {
namespace {

std::string item_key(const std::string& vault_id, const std::string& item_id) {
  return vault_id + "/" + item_id;
}

template <typename Row>
void explain(std::ostringstream& out, const std::map<std::string, Row>& now,
             const std::map<std::string, Row>& before, const std::map<std::string, Row>& server) {
  for (const auto& [id, row] : now) {
    auto old = before.find(id);
    auto current = server.find(id);
    bool as_before = old != before.end() && old->second == row;
    bool as_server = current != server.end() && current->second == row;
    if (!as_before && !as_server) out << "local " << id << " is neither old nor the server's\n";
  }
}

}  // namespace

std::ostream& operator<<(std::ostream& out, const MemberView& view) {
  for (const auto& [id, vault] : view.vaults) {
    out << "\n  vault " << id << " \"" << vault.name << "\" " << vault.role << " v"
        << vault.key_version;
  }
  for (const auto& [id, item] : view.items) {
    out << "\n  item " << id << " r" << item.revision << " " << item.plaintext;
  }
  return out;
}

MemberView local_view(client::Client& client, const TestMember& member) {
  MemberView view;
  std::map<core::Uuid, core::Key32> keys;
  auto vaults = client.store().list_vaults();
  EXPECT_TRUE(vaults);
  if (!vaults) return view;
  for (const client::VaultRow& row : *vaults) {
    auto key = core::unwrap_key(member.keys.keys, row.wrapped_key);
    EXPECT_TRUE(key) << "stored wrapped key of " << row.id.to_string() << " does not open";
    if (!key) continue;
    view.vaults[row.id.to_string()] =
        VaultView{open_text(*key, row.meta, row.id.bytes()), row.role, row.key_version};
    keys.emplace(row.id, std::move(*key));
  }
  auto items = client.store().list_items(std::nullopt);
  EXPECT_TRUE(items);
  if (!items) return view;
  for (const client::ItemRow& row : *items) {
    auto key = keys.find(row.vault_id);
    std::string text = key == keys.end()
                           ? "<no vault key>"
                           : open_text(key->second, row.blob, item_context(row.vault_id, row.id));
    view.items[item_key(row.vault_id.to_string(), row.id.to_string())] =
        ItemView{row.revision, std::move(text)};
  }
  return view;
}

MemberView server_view(const FakeServer& server, const TestMember& member) {
  MemberView view;
  for (const std::string& id : server.vault_ids()) {
    auto vault = server.vault(id);
    if (!vault) continue;
    for (const Member& entry : vault->members) {
      if (entry.user_id != member.user_id.to_string()) continue;
      auto key = core::unwrap_key(member.keys.keys, entry.wrapped_key);
      EXPECT_TRUE(key) << "server's wrapped key of " << id << " does not open";
      if (!key) break;
      const core::Uuid vault_id = core::parse_uuid(id).value();
      view.vaults[id] =
          VaultView{open_text(*key, vault->meta, vault_id.bytes()), entry.role, vault->key_version};
      for (const StoredItem& item : vault->items) {
        if (!item.blob) continue;
        const core::Uuid item_id = core::parse_uuid(item.id).value();
        view.items[item_key(id, item.id)] =
            ItemView{item.revision, open_text(*key, *item.blob, item_context(vault_id, item_id))};
      }
      break;
    }
  }
  return view;
}

std::string unexplained_rows(const MemberView& now, const MemberView& before,
                             const MemberView& server) {
  std::ostringstream out;
  explain(out, now.vaults, before.vaults, server.vaults);
  explain(out, now.items, before.items, server.items);
  return out.str();
}

}  // namespace larkspire::testing
