#include "support/bench_account.hpp"

#include "larkspire/core/random.hpp"
#include "support/bench_check.hpp"

namespace larkspire::bench {

core::KdfParams cheap_kdf() {
  core::KdfParams kdf{8, 1, 1, std::vector<std::uint8_t>(16)};
  core::random_bytes(kdf.salt);
  return kdf;
}

namespace {

constexpr const char* kPassword = "correct horse battery staple";

testing::ServerSettings bench_settings() {
  testing::ServerSettings settings;
  settings.keep_request_log = false;
  settings.decoy_m_cost_kib = 8;
  settings.decoy_t_cost = 1;
  settings.decoy_p_cost = 1;
  return settings;
}

}  // namespace

client::Session bench_session(const BenchAccount& account, const std::string& server,
                              const std::string& token) {
  client::Session session;
  session.server = server;
  if (!token.empty()) session.token = core::SecretString(token);
  session.keys = account.keys.keys;
  auto derived = core::derive_keys(kPassword, account.keys.kdf);
  require(derived.has_value(), "derive_keys failed");
  session.derived = std::move(*derived);
  return session;
}

std::unique_ptr<client::Client> bench_client(const std::string& path) {
  auto store = client::Store::open(path);
  require(store.has_value(), "cannot open the store " + path);
  client::HttpSettings settings;
  settings.environment = [](const char*) -> const char* { return nullptr; };
  return std::make_unique<client::Client>(std::move(*store), std::move(settings));
}

BenchServer::BenchServer() : server_(bench_settings()) {
  auto started = server_.start();
  require(started.has_value(), "the fake server did not start");
  url_ = server_.url();
}

BenchAccount BenchServer::add_account() {
  auto keys = core::create_account_keys(kPassword, cheap_kdf());
  require(keys.has_value(), "create_account_keys failed");
  testing::Account account;
  account.email = "member" + std::to_string(++accounts_) + "@example.com";
  account.name = "Member " + std::to_string(accounts_);
  account.kdf = keys->kdf;
  account.auth_key = keys->auth_key;
  account.public_key = keys->public_key;
  account.encrypted_private_key = keys->encrypted_private_key;
  auto user_id = server_.add_account(account);
  require(user_id.has_value(), "the fake server refused an account");
  std::string token = server_.sign_in(*user_id);
  return BenchAccount{account.email, core::parse_uuid(*user_id).value(), std::move(*keys),
                      std::move(token)};
}

BenchVault BenchServer::add_vault(const BenchAccount& owner, const std::string& name) {
  BenchVault vault{core::Uuid::new_v4(), core::random_key()};
  auto meta = core::encrypt_vault_meta(vault.key, vault.id, core::VaultMeta{name});
  auto wrapped = core::wrap_key(owner.keys.keys.public_key, vault.key);
  require(meta.has_value() && wrapped.has_value(), "cannot seal a vault");
  testing::Vault seed;
  seed.id = vault.id.to_string();
  seed.meta = std::move(*meta);
  seed.members.push_back(testing::Member{owner.user_id.to_string(), "owner", std::move(*wrapped)});
  auto added = server_.add_vault(std::move(seed));
  require(added.has_value(), "the fake server refused a vault");
  return vault;
}

std::vector<core::Uuid> BenchServer::put_items(const BenchVault& vault,
                                               const std::vector<core::Item>& items) {
  std::vector<core::Uuid> ids;
  ids.reserve(items.size());
  const std::string vault_text = vault.id.to_string();
  for (const core::Item& item : items) {
    const core::Uuid id = core::Uuid::new_v4();
    auto blob = core::encrypt_item(vault.key, vault.id, id, item);
    require(blob.has_value(), "encrypt_item failed");
    auto stored = server_.put_item(vault_text, id.to_string(), std::move(*blob));
    require(stored.has_value(), "the fake server refused an item");
    ids.push_back(id);
  }
  return ids;
}

std::unique_ptr<client::Client> BenchServer::signed_in_client(const BenchAccount& account,
                                                              const std::string& path) {
  auto client = bench_client(path);
  client->set_session(bench_session(account, url_, account.token));
  return client;
}

}  // namespace larkspire::bench
