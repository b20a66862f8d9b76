/*
 * Implements the LocalVaults fixture. SetUp opens a store in a temporary folder, builds a client
 * on it, and gives it a session with real account keys and derived keys but a server address that
 * is not used. add_vault and add_item then write sealed rows straight into the store. The fixture
 * keeps every vault row and plain vault key in memory, and each vault change rewrites the whole
 * vault list from that copy through store_vaults. Items are sealed with keys_, so add_item needs a
 * vault created by add_vault first.
 */
#include "client/local_vaults.hpp"

#include "client/account_fixture.hpp"

namespace larkspire::testing {

void LocalVaults::SetUp() {
  auto store = client::Store::open(folder.file("larkspire.db"));
  ASSERT_TRUE(store) << store.error().message;
  client.emplace(std::move(*store));

  // cheap_kdf keeps key derivation fast. The same password is then derived again with the
  // account's kdf, so the session holds account keys and derived keys that match.
  auto account = core::create_account_keys("correct horse", cheap_kdf());
  ASSERT_TRUE(account);
  auto derived = core::derive_keys("correct horse", account->kdf);
  ASSERT_TRUE(derived);
  client::Session session;
  session.server = "http://127.0.0.1:9";  // never reached: reads send nothing
  session.keys = account->keys;
  session.derived = std::move(*derived);
  client->set_session(std::move(session));
}

core::Uuid LocalVaults::add_vault(const std::string& name, const std::string& role) {
  const core::Uuid id = core::Uuid::new_v4();
  core::Key32 key = core::random_key();
  auto meta = core::encrypt_vault_meta(key, id, core::VaultMeta{name});
  auto wrapped = core::wrap_key(client->session()->keys.public_key, key);
  EXPECT_TRUE(meta && wrapped);
  vaults_.push_back(client::VaultRow{id, std::move(*meta), std::move(*wrapped), role, 1, 0});
  // The plain key is kept here because the store only holds it wrapped. add_item looks it up with
  // at(), which throws for a vault not added through this fixture.
  keys_.insert_or_assign(id, std::move(key));
  store_vaults();
  return id;
}

core::Uuid LocalVaults::add_item(const core::Uuid& vault_id, const core::Item& item,
                                 std::int64_t revision) {
  const core::Uuid id = core::Uuid::new_v4();
  auto blob = core::encrypt_item(keys_.at(vault_id), vault_id, id, item);
  EXPECT_TRUE(blob);
  auto put = client->store().put_item(vault_id, id, revision, *blob);
  EXPECT_TRUE(put) << put.error().message;
  return id;
}

// The bytes are stored at revision 1 exactly as given, with no sealing, so reads can be fed blobs
// that do not open.
core::Uuid LocalVaults::add_raw_item(const core::Uuid& vault_id, std::vector<std::uint8_t> blob) {
  const core::Uuid id = core::Uuid::new_v4();
  auto put = client->store().put_item(vault_id, id, 1, blob);
  EXPECT_TRUE(put) << put.error().message;
  return id;
}

void LocalVaults::edit_vault(const core::Uuid& vault_id, void (*edit)(client::VaultRow&)) {
  for (client::VaultRow& row : vaults_) {
    // Every row with this id is edited, and then the whole list is stored again.
    if (row.id == vault_id) edit(row);
  }
  store_vaults();
}

void LocalVaults::store_vaults() {
  // replace_vaults receives the full in-memory list, so earlier vaults survive each later add or
  // edit.
  auto replaced = client->store().replace_vaults(vaults_);
  EXPECT_TRUE(replaced) << replaced.error().message;
}

}  // namespace larkspire::testing
