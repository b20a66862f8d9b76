#include <gtest/gtest.h>

#include "client/account_fixture.hpp"
#include "larkspire/client/client.hpp"
#include "larkspire/client/import.hpp"

namespace larkspire::testing {
namespace {

class ImportItemsTest : public AccountFixture {
 protected:
  void SetUp() override {
    AccountFixture::SetUp();
    ann = add_account("ann@example.com");
    team = add_vault({{&ann, "owner"}}, "Team");
  }

  std::vector<core::Item> parse(const std::string& document) {
    auto items = client::parse_import(document);
    EXPECT_TRUE(items) << items.error().message();
    return items ? std::move(*items) : std::vector<core::Item>{};
  }
  std::vector<std::string> stored_names() {
    std::vector<std::string> names;
    auto summaries = ann.client->list_item_summaries(team.id);
    EXPECT_TRUE(summaries);
    if (summaries) {
      for (const auto& summary : *summaries) names.push_back(summary.name);
    }
    return names;
  }
  std::size_t puts() {
    std::size_t n = 0;
    for (const LoggedRequest& r : server.requests()) n += r.method == "PUT";
    return n;
  }

  TestMember ann;
  TestVault team;
};

core::Item login(std::string name, std::string username) {
  core::LoginData data;
  data.username = std::move(username);
  data.password = "pw";
  return core::Item{std::move(name), {}, {}, {}, data};
}

TEST_F(ImportItemsTest, SavesNewItemsAndSkipsDuplicates) {
  put_item(team, login("Mail", "ann"));
  // A stored item that does not open keeps no twin out.
  ASSERT_TRUE(server.put_item(team.id.to_string(), core::Uuid::new_v4().to_string(),
                              core::seal(core::random_key(), std::vector<std::uint8_t>(5), {})));
  auto items = parse(R"([
    {"name":" MAIL ","type":"login","username":"ANN","password":"x"},
    {"name":"Router","type":"rdp","host":"h","username":"admin","password":"p"},
    {"name":"router","type":"rdp","host":"H","username":"Admin","password":"q"},
    {"name":"Router","type":"rdp","host":"h","port":3390,"username":"admin","password":"p"},
    {"name":"","type":"note"},
    {"name":"","type":"note"}
  ])");
  auto report = ann.client->import_items(team.id, std::move(items));
  ASSERT_TRUE(report) << report.error().message();
  EXPECT_EQ(report->imported, 3u);
  EXPECT_EQ(report->skipped, (std::vector<std::string>{" MAIL ", "router", ""}));
  EXPECT_EQ(client::import_report_json(*report),
            R"({"imported":3,"skipped":[" MAIL ","router",""]})");
  EXPECT_EQ(puts(), 3u);

  // Importing the same document again saves nothing more.
  auto again = ann.client->import_items(team.id, parse(R"([{"name":"","type":"note"}])"));
  ASSERT_TRUE(again);
  EXPECT_EQ(again->imported, 0u);
  EXPECT_EQ(again->skipped, std::vector<std::string>{""});
}

TEST_F(ImportItemsTest, TheFirstFailedSaveEndsTheImport) {
  auto items = parse(R"([{"name":"1","type":"note"},{"name":"2","type":"note"},
                        {"name":"3","type":"note"},{"name":"4","type":"note"},
                        {"name":"5","type":"note"}])");
  // One-shot faults serve in order: two saves pass untouched, the third is refused.
  Fault pass;
  pass.method = "PUT";
  pass.path = "/v1/vaults/*/items/*";
  server.add_fault(pass);
  server.add_fault(pass);
  server.add_fault(answer_with("PUT", "/v1/vaults/*/items/*", 500, R"({"error":"disk full"})"));
  auto report = ann.client->import_items(team.id, std::move(items));
  ASSERT_FALSE(report);
  EXPECT_EQ(report.error().message(), "server error (500): disk full");
  EXPECT_EQ(puts(), 3u);
  auto names = stored_names();
  EXPECT_EQ(names, (std::vector<std::string>{"1", "2"}));
}

TEST_F(ImportItemsTest, EmptyImportsStillSynchronise) {
  auto report = ann.client->import_items(team.id, parse("[]"));
  ASSERT_TRUE(report);
  EXPECT_EQ(client::import_report_json(*report), R"({"imported":0,"skipped":[]})");

  ann.client->session()->token.reset();
  auto offline = ann.client->import_items(team.id, {});
  ASSERT_FALSE(offline);
  EXPECT_EQ(offline.error().message(), "not available while offline");
}

TEST_F(ImportItemsTest, AnUnknownVaultIsNotFoundOnTheFirstSave) {
  auto report =
      ann.client->import_items(core::Uuid::new_v4(), parse(R"([{"name":"x","type":"note"}])"));
  ASSERT_FALSE(report);
  EXPECT_EQ(report.error().message(), "not found");
}

}  // namespace
}  // namespace larkspire::testing
