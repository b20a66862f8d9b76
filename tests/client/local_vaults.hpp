#pragma once
// A client whose store is seeded directly with sealed vaults and items, and an offline session
// holding a real key pair: for the reads, which work from the store alone and send nothing.
//
//   auto vault = add_vault("Team");
//   auto id = add_item(vault, login_item("GitHub"));
//   auto list = client->list_item_summaries(std::nullopt);

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "client/temp_folder.hpp"
#include "larkspire/client/client.hpp"
#include "larkspire/core/crypto.hpp"

namespace larkspire::testing {

class LocalVaults : public ::testing::Test {
 protected:
  void SetUp() override;

  // A vault whose fresh key is wrapped for the session's account, its name sealed as meta.
  core::Uuid add_vault(const std::string& name, const std::string& role = "owner");
  // The item sealed with its vault's key (bound to both ids) and stored under `revision`.
  core::Uuid add_item(const core::Uuid& vault_id, const core::Item& item,
                      std::int64_t revision = 1);
  // A row whose blob is stored as given.
  core::Uuid add_raw_item(const core::Uuid& vault_id, std::vector<std::uint8_t> blob);
  // Changes a stored vault row, e.g. to damage its wrapped key or meta.
  void edit_vault(const core::Uuid& vault_id, void (*edit)(client::VaultRow&));

  TempFolder folder{"larkspire-reads"};  // outlives the client
  std::optional<client::Client> client;

 private:
  void store_vaults();

  std::vector<client::VaultRow> vaults_;
  std::map<core::Uuid, core::Key32> keys_;
};

}  // namespace larkspire::testing
