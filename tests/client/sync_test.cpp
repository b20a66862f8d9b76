#include <gtest/gtest.h>

#include "client/account_fixture.hpp"
#include "larkspire/core/base64.hpp"

namespace larkspire::testing {
namespace {

using client::ClientErrorKind;

core::Item note(const std::string& name) {
  return core::Item{name, {}, {}, {}, core::NoteData{}};
}

class SyncTest : public AccountFixture {
 protected:
  void SetUp() override {
    AccountFixture::SetUp();
    ann = add_account("ann@example.com");
  }

  client::Store& store() { return ann.client->store(); }
  std::int64_t cursor(const TestVault& vault) {
    return store().get_vault(vault.id).value().value().cursor;
  }
  std::size_t item_count(const TestVault& vault) { return store().list_items(vault.id)->size(); }
  std::vector<std::string> item_queries(const TestVault& vault) {
    std::vector<std::string> queries;
    for (const LoggedRequest& r : server.requests()) {
      if (r.path == "/v1/vaults/" + vault.id.to_string() + "/items") queries.push_back(r.query);
    }
    return queries;
  }

  TestMember ann;
};

TEST_F(SyncTest, NewVaultsArePulledFromZeroAndLaterFromTheirCursor) {
  TestVault team = add_vault({{&ann, "owner"}}, "Team");
  core::Uuid first = put_item(team, note("one"));
  put_item(team, note("two"));

  ASSERT_TRUE(ann.client->sync());
  EXPECT_EQ(item_count(team), 2u);
  const std::int64_t seq = server.vault(team.id.to_string())->seq;
  EXPECT_EQ(cursor(team), seq);
  auto row = store().get_vault(team.id).value().value();
  EXPECT_EQ(row.role, "owner");
  EXPECT_EQ(row.meta, server.vault(team.id.to_string())->meta);

  ASSERT_TRUE(server.put_item(team.id.to_string(), first.to_string(), std::nullopt));
  ASSERT_TRUE(ann.client->sync());
  EXPECT_EQ(item_count(team), 1u);
  EXPECT_FALSE(*store().get_item(team.id, first));
  EXPECT_EQ(item_queries(team),
            (std::vector<std::string>{"since=0", "since=" + std::to_string(seq)}));
}

TEST_F(SyncTest, VaultsTheServerNoLongerListsGoWithTheirItems) {
  TestVault team = add_vault({{&ann, "owner"}}, "Team");
  put_item(team, note("one"));
  ASSERT_TRUE(ann.client->sync());
  ASSERT_EQ(item_count(team), 1u);

  server.clear_requests();
  server.add_fault(answer_with("GET", "/v1/vaults", 200, R"({"vaults":[]})"));
  ASSERT_TRUE(ann.client->sync());
  EXPECT_TRUE(store().list_vaults()->empty());
  EXPECT_EQ(item_count(team), 0u);
  EXPECT_TRUE(item_queries(team).empty());
}

TEST_F(SyncTest, AChangedKeyVersionDropsTheItemsAndDiscardsAMismatchedPage) {
  TestVault team = add_vault({{&ann, "owner"}}, "Team");
  put_item(team, note("one"));
  ASSERT_TRUE(ann.client->sync());
  ASSERT_GT(cursor(team), 0);

  // The list says version 2 while the item page is still sealed under version 1.
  auto vault = *server.vault(team.id.to_string());
  nlohmann::json list = {{"vaults",
                          {{{"id", team.id.to_string()},
                            {"meta", core::b64_encode(vault.meta)},
                            {"key_version", 2},
                            {"role", "owner"},
                            {"wrapped_key", core::b64_encode(vault.members[0].wrapped_key)}}}}};
  server.clear_requests();
  server.add_fault(answer_with("GET", "/v1/vaults", 200, list.dump()));
  ASSERT_TRUE(ann.client->sync());
  EXPECT_EQ(store().get_vault(team.id).value()->key_version, 2);
  EXPECT_EQ(cursor(team), 0);
  EXPECT_EQ(item_count(team), 0u);
  EXPECT_EQ(item_queries(team), std::vector<std::string>{"since=0"});
}

TEST_F(SyncTest, PageFaultsAndWhatSurvivesThem) {
  TestVault a = add_vault({{&ann, "owner"}}, "A");
  TestVault b = add_vault({{&ann, "owner"}}, "B");
  ASSERT_TRUE(ann.client->sync());
  put_item(a, note("a"));
  put_item(b, note("b"));
  const std::int64_t a_cursor = cursor(a), b_cursor = cursor(b);
  const std::string b_items = "/v1/vaults/" + b.id.to_string() + "/items";

  struct Case {
    Fault fault;
    std::optional<std::string> error;
  } cases[] = {
      {answer_with("GET", b_items, 404, R"({"error":"gone"})"), std::nullopt},
      {answer_with("GET", b_items, 500, R"({"error":"disk full"})"),
       "server error (500): disk full"},
      {answer_with("GET", b_items, 200,
                   R"({"seq":9,"key_version":1,"items":[{"id":")" +
                       core::Uuid::new_v4().to_string() + R"(","revision":1,"blob":"AAA"}]})"),
       "unexpected response from the server"},
      {answer_with("GET", b_items, 200, R"({"seq":9,"key_version":1})"),
       "unexpected response from the server"},
      {answer_with("GET", b_items, 200, R"({"seq":9,"key_version":7,"items":[]})"),
       std::nullopt},  // sealed under another key: discarded
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.fault.body);
    server.add_fault(c.fault);
    auto synced = ann.client->sync();
    if (c.error) {
      ASSERT_FALSE(synced);
      EXPECT_EQ(synced.error().message(), *c.error);
    } else {
      EXPECT_TRUE(synced) << synced.error().message();
    }
    EXPECT_EQ(cursor(b), b_cursor);
    EXPECT_EQ(item_count(b), 0u);
    server.clear_faults();
  }
  // The vault visited first kept its page.
  EXPECT_GT(cursor(a), a_cursor);
  EXPECT_EQ(item_count(a), 1u);
}

TEST_F(SyncTest, AFailedVaultListStoresNothing) {
  TestVault team = add_vault({{&ann, "owner"}}, "Team");
  for (const std::string& body : {std::string(R"({"other":[]})"), std::string("[]"),
                                  std::string(R"({"vaults":[{"id":"x"}]})")}) {
    SCOPED_TRACE(body);
    server.add_fault(answer_with("GET", "/v1/vaults", 200, body));
    auto synced = ann.client->sync();
    ASSERT_FALSE(synced);
    EXPECT_EQ(synced.error().kind, ClientErrorKind::BadResponse);
    EXPECT_TRUE(store().list_vaults()->empty());
  }
}

TEST_F(SyncTest, NeedsAnOnlineSession) {
  auto locked = new_client()->sync();
  ASSERT_FALSE(locked);
  EXPECT_EQ(locked.error().message(), "the vault is locked");

  ann.client->session()->token.reset();
  server.clear_requests();
  auto offline = ann.client->sync();
  ASSERT_FALSE(offline);
  EXPECT_EQ(offline.error().message(), "not available while offline");
  EXPECT_TRUE(server.requests().empty());
}

TEST_F(SyncTest, AnExpiredSessionStaysUnlocked) {
  server.revoke_tokens(ann.user_id.to_string());
  auto synced = ann.client->sync();
  ASSERT_FALSE(synced);
  EXPECT_EQ(synced.error().message(), "your session has expired; sign in again");
  EXPECT_TRUE(ann.client->session());
}

}  // namespace
}  // namespace larkspire::testing
