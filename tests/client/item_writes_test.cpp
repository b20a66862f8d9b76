/*
 * Tests save_item and delete_item against the fixture's test server, with one account, ann, owning
 * one vault, team. SetUp syncs once and then clears the request log, so each test sees only its
 * own requests. syncs() counts vault-list requests as the mark of a sync, and on_server opens the
 * server's stored blob with the vault key to compare it with what was saved. The tests cover the
 * exact save body, the revisions the store ends with, and conflicts, which are answered by a sync
 * and one fixed message. They also check that other failures leave both the store and the server
 * untouched.
 */
#include <gtest/gtest.h>

#include "client/account_fixture.hpp"
#include "client/sample_items.hpp"
#include "larkspire/client/client.hpp"
#include "larkspire/core/base64.hpp"

namespace larkspire::testing {
namespace {

using client::ClientErrorKind;

// Every refused write reports this one message, whether it was a save or a delete and whether the
// sync that follows succeeds.
constexpr const char* kConflictText =
    "this was changed elsewhere; the latest version has been loaded, try again";

class ItemWritesTest : public AccountFixture {
 protected:
  void SetUp() override {
    AccountFixture::SetUp();
    ann = add_account("ann@example.com");
    // The trailing 3 reappears as "key_version":3 in the save body checked in
    // TheSaveBodyTheServerSees.
    team = add_vault({{&ann, "owner"}}, "Team", 3);
    ASSERT_TRUE(ann.client->sync());
    // Clearing the log after the initial sync means syncs() and the request checks start from zero
    // in every test.
    server.clear_requests();
  }

  std::string item_path(const core::Uuid& id) const {
    return "/v1/vaults/" + team.id.to_string() + "/items/" + id.to_string();
  }
  // Requests that synchronise: the vault list comes first in every sync.
  std::size_t syncs() const {
    std::size_t n = 0;
    // The comparison adds as 0 or 1.
    for (const LoggedRequest& r : server.requests()) n += r.path == "/v1/vaults";
    return n;
  }
  // The item as the server keeps it, opened with the vault key.
  std::optional<core::Item> on_server(const core::Uuid& id) const {
    auto vault = server.vault(team.id.to_string());
    // Only rows that have a blob are opened, and a row that fails to decrypt is passed over. A
    // deleted item and an unreadable blob therefore both give nullopt.
    for (const StoredItem& item : vault->items) {
      if (item.id == id.to_string() && item.blob) {
        auto opened = core::decrypt_item(team.key, team.id, id, *item.blob);
        if (opened) return std::move(*opened);
      }
    }
    return std::nullopt;
  }

  TestMember ann;
  TestVault team;
};

TEST_F(ItemWritesTest, SaveListOpenAndDeleteItemsOfEveryKind) {
  std::vector<core::Uuid> ids;
  for (const core::Item& item : full_items_of_every_kind()) {
    SCOPED_TRACE(item.name);
    // Passing std::nullopt as the id makes save_item return a new id. That id is kept for the edit
    // and the deletes below, and the stored revision starts at 1.
    auto id = ann.client->save_item(team.id, std::nullopt, item);
    ASSERT_TRUE(id) << id.error().debug();
    ids.push_back(*id);
    auto detail = ann.client->load_item(team.id, *id);
    ASSERT_TRUE(detail) << detail.error().debug();
    EXPECT_EQ(*detail, (client::ItemDetail{*id, team.id, 1, item}));
    EXPECT_EQ(on_server(*id), item);
  }
  auto list = ann.client->list_item_summaries(team.id);
  ASSERT_TRUE(list) << list.error().debug();
  std::vector<std::string> types;
  for (const auto& entry : *list) types.push_back(entry.item_type);
  // The expected order is fixed, so the order of the listing is part of what is checked.
  EXPECT_EQ(types, (std::vector<std::string>{"rdp", "login", "api_key", "note"}));

  // An edit goes out on top of the stored revision.
  core::Item edited = full_items_of_every_kind()[0];
  edited.name = "Mail (old)";
  auto again = ann.client->save_item(team.id, ids[0], edited);
  ASSERT_TRUE(again) << again.error().debug();
  EXPECT_EQ(*again, ids[0]);
  // The edit was sent on base revision 1, so the store now holds revision 2.
  EXPECT_EQ(ann.client->load_item(team.id, ids[0])->revision, 2);
  EXPECT_EQ(on_server(ids[0]), edited);

  for (const core::Uuid& id : ids) {
    auto deleted = ann.client->delete_item(team.id, id);
    ASSERT_TRUE(deleted) << deleted.error().debug();
    // get_item returns a result that wraps an optional. Dereferencing it and expecting false
    // checks that the row is gone, not that the call failed.
    EXPECT_FALSE(*ann.client->store().get_item(team.id, id));
    EXPECT_FALSE(on_server(id));
  }
  const auto requests = server.requests();
  EXPECT_EQ(requests.back().method, "DELETE");
  EXPECT_EQ(requests.back().path, item_path(ids.back()));
  // Only the last delete is inspected. ids.back() was never edited, so it is still at revision 1,
  // and a delete carries that base in the query rather than in a body.
  EXPECT_EQ(requests.back().query, "base_revision=1");
  // No sync took place, so successful writes update the store from the server's answers alone.
  EXPECT_EQ(syncs(), 0u);
}

TEST_F(ItemWritesTest, TheSaveBodyTheServerSees) {
  std::optional<core::Uuid> id;
  // Base 0 creates the note while id is still nullopt, and base 1 overwrites the same id. Each
  // body therefore carries the revision stored before the write, and the stored row ends at base +
  // 1.
  for (std::int64_t base : {0, 1}) {
    SCOPED_TRACE(base);
    server.clear_requests();
    auto saved = ann.client->save_item(team.id, id, note_item("n" + std::to_string(base)));
    ASSERT_TRUE(saved) << saved.error().debug();
    id = *saved;
    // The store keeps exactly the sealed bytes that were sent.
    auto row = ann.client->store().get_item(team.id, *id)->value();
    EXPECT_EQ(row.revision, base + 1);
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "PUT");
    EXPECT_EQ(requests[0].path, item_path(*id));
    EXPECT_EQ(requests[0].header("Content-Type"), "application/json");
    // The body is compared byte for byte, which fixes the field order, the base64 of the stored
    // blob and the key version 3.
    EXPECT_EQ(std::string(requests[0].body), R"({"base_revision":)" + std::to_string(base) +
                                                 R"(,"blob":")" + core::b64_encode(row.blob) +
                                                 R"(","key_version":3})");
  }
}

// Two members edit the same item: the second write is refused, synchronises and is told so; the
// first stays, and a retry on the loaded version goes through.
TEST_F(ItemWritesTest, ConcurrentEditsEndInAConflictThatLosesNothing) {
  TestMember bob = add_account("bob@example.com");
  ASSERT_TRUE(server.add_member(team.id.to_string(),
                                Member{bob.user_id.to_string(), "editor",
                                       *core::wrap_key(bob.keys.keys.public_key, team.key)}));
  // put_item writes straight to the server. Both clients then sync, so each one stores revision 1.
  const core::Uuid id = put_item(team, login_item("Shared"));
  ASSERT_TRUE(ann.client->sync());
  ASSERT_TRUE(bob.client->sync());

  ASSERT_TRUE(ann.client->save_item(team.id, id, login_item("Ann's edit")));
  server.clear_requests();
  // Ann's save has moved the server to revision 2 while Bob's store still holds 1, so Bob's save
  // is refused. The client then syncs exactly once, and the server keeps Ann's edit.
  auto lost = bob.client->save_item(team.id, id, login_item("Bob's edit"));
  ASSERT_FALSE(lost);
  EXPECT_EQ(lost.error().message(), kConflictText);
  EXPECT_EQ(syncs(), 1u);
  EXPECT_EQ(on_server(id), login_item("Ann's edit"));
  auto loaded = bob.client->load_item(team.id, id);
  ASSERT_TRUE(loaded) << loaded.error().debug();
  EXPECT_EQ(loaded->item, login_item("Ann's edit"));
  EXPECT_EQ(loaded->revision, 2);

  ASSERT_TRUE(ann.client->save_item(team.id, id, login_item("Ann again")));
  // Ann's second save takes the server to revision 3. Bob's delete on base 2 is refused the same
  // way and causes the second sync.
  auto stale_delete = bob.client->delete_item(team.id, id);
  ASSERT_FALSE(stale_delete);
  EXPECT_EQ(stale_delete.error().message(), kConflictText);
  EXPECT_EQ(syncs(), 2u);
  EXPECT_EQ(bob.client->load_item(team.id, id)->item, login_item("Ann again"));

  // After that sync Bob's store holds revision 3, so the retry goes out on it and succeeds.
  auto retried = bob.client->save_item(team.id, id, login_item("Bob's edit"));
  ASSERT_TRUE(retried) << retried.error().debug();
  EXPECT_EQ(on_server(id), login_item("Bob's edit"));
}

// The editor read revision 1; a sync has since stored another member's revision 2. A write based
// on what was read is refused, not laid over revision 2.
TEST_F(ItemWritesTest, AGivenBaseRevisionIsTheOneSent) {
  const core::Uuid id = put_item(team, login_item("Shared"));
  ASSERT_TRUE(ann.client->sync());
  // read_at is 1 here, as the body check below confirms.
  const std::int64_t read_at = ann.client->load_item(team.id, id)->revision;
  // Passing the existing id writes revision 2 on the server directly, as another member's edit
  // would, and the next sync brings it into Ann's store.
  put_item(team, login_item("Bob's edit"), id);
  ASSERT_TRUE(ann.client->sync());
  ASSERT_EQ(ann.client->load_item(team.id, id)->revision, read_at + 1);
  server.clear_requests();

  // The explicit base overrides the stored revision 2. The body check shows that read_at, which is
  // 1, is what was sent.
  auto saved = ann.client->save_item(team.id, id, login_item("Ann's edit"), read_at);
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error().message(), kConflictText);
  ASSERT_FALSE(server.requests().empty());
  EXPECT_NE(std::string(server.requests()[0].body).find("\"base_revision\":1,"), std::string::npos);
  auto deleted = ann.client->delete_item(team.id, id, read_at);
  ASSERT_FALSE(deleted);
  EXPECT_EQ(deleted.error().message(), kConflictText);
  EXPECT_EQ(on_server(id), login_item("Bob's edit"));
  EXPECT_EQ(ann.client->load_item(team.id, id)->item, login_item("Bob's edit"));

  // Based on the revision now read, both go through.
  const std::int64_t now = ann.client->load_item(team.id, id)->revision;
  ASSERT_TRUE(ann.client->save_item(team.id, id, login_item("Ann's edit"), now));
  EXPECT_EQ(on_server(id), login_item("Ann's edit"));
  // The save took the item to now + 1, so the delete names that revision.
  ASSERT_TRUE(ann.client->delete_item(team.id, id, now + 1));
  EXPECT_FALSE(on_server(id));
}

TEST_F(ItemWritesTest, AConflictReadsTheSameWhenTheSyncFails) {
  const core::Uuid id = put_item(team, note_item("n"));
  ASSERT_TRUE(ann.client->sync());
  server.clear_requests();
  for (bool sync_fails : {false, true}) {
    SCOPED_TRACE(sync_fails);
    // Each round adds 409 answers for the next PUT and DELETE on this item. One carries an error
    // body and the other an empty body, yet both must give the same message.
    server.add_fault(answer_with("PUT", item_path(id), 409, R"({"error":"stale"})"));
    server.add_fault(answer_with("DELETE", item_path(id), 409, ""));
    if (sync_fails) {
      // persistent keeps the 500 on every vault-list request in that round, so both syncs after
      // the conflicts fail.
      Fault down = answer_with("GET", "/v1/vaults", 500, R"({"error":"down"})");
      down.persistent = true;
      server.add_fault(down);
    }
    auto saved = ann.client->save_item(team.id, id, note_item("n2"));
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error().message(), kConflictText);
    auto deleted = ann.client->delete_item(team.id, id);
    ASSERT_FALSE(deleted);
    EXPECT_EQ(deleted.error().message(), kConflictText);
  }
  // Each of the two rounds makes two conflicting calls, and each call is followed by one
  // vault-list request, whether it succeeds or fails: 2 × 2 = 4.
  EXPECT_EQ(syncs(), 4u);
  // The stored note is unchanged, so a sync that fails leaves the stored row as it was.
  EXPECT_EQ(ann.client->load_item(team.id, id)->item, note_item("n"));
}

// Failures that are not conflicts come back unchanged, without a sync and with the store as it
// was.
TEST_F(ItemWritesTest, OtherFailuresLeaveTheStoreAlone) {
  const core::Uuid id = put_item(team, note_item("n"));
  ASSERT_TRUE(ann.client->sync());
  server.clear_requests();
  const auto before = *ann.client->store().list_items(team.id);
  struct Case {
    const char* what;
    Fault fault;
    const char* text;
  };
  // A method of "*" lets one fault answer both the PUT and the DELETE. The fault is added before
  // each call so that both calls meet it.
  const Case cases[] = {
      {"server error", answer_with("*", item_path(id), 500, R"({"error":"disk full"})"),
       "server error (500): disk full"},
      {"forbidden", answer_with("*", item_path(id), 403, ""),
       "you do not have permission to do that"},
      {"expired", answer_with("*", item_path(id), 401, ""),
       "your session has expired; sign in again"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    server.add_fault(c.fault);
    auto saved = ann.client->save_item(team.id, id, note_item("n2"));
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error().message(), c.text);
    server.add_fault(c.fault);
    auto deleted = ann.client->delete_item(team.id, id);
    ASSERT_FALSE(deleted);
    EXPECT_EQ(deleted.error().message(), c.text);
  }
  // A save whose answer has no readable revision is on the server but not in the store.
  server.add_fault(answer_with("PUT", "/v1/vaults/*/items/*", 200, R"({"revision":"2"})"));
  auto unread = ann.client->save_item(team.id, std::nullopt, note_item("new"));
  ASSERT_FALSE(unread);
  EXPECT_EQ(unread.error().message(), "unexpected response from the server");

  // Comparing the whole list with the snapshot covers every case above, including the unreadable
  // save.
  EXPECT_EQ(*ann.client->store().list_items(team.id), before);
  EXPECT_EQ(syncs(), 0u);
}

// Without a session, offline, or for rows the store does not have, nothing is sent.
TEST_F(ItemWritesTest, WritesThatSendNothing) {
  const core::Uuid id = put_item(team, note_item("n"));
  ASSERT_TRUE(ann.client->sync());
  const auto before = *ann.client->store().list_items(std::nullopt);
  server.clear_requests();

  struct Case {
    const char* what;
    core::Uuid vault_id, item_id;
    const char* save_text;
    const char* delete_text;
  };
  // A null save_text means only the delete is tried for that case.
  const Case online[] = {
      {"vault not stored", core::Uuid::new_v4(), id, "not found", "not found"},
      {"item not stored", team.id, core::Uuid::new_v4(), nullptr, "not found"},
  };
  const Case offline[] = {
      {"offline", team.id, id, "not available while offline", "not available while offline"}};
  const Case locked[] = {
      {"locked", team.id, id, "the vault is locked", "the vault is locked"},
      {"locked, item not stored", team.id, core::Uuid::new_v4(), "the vault is locked",
       "not found"},
  };
  auto run = [&](const Case& c) {
    SCOPED_TRACE(c.what);
    if (c.save_text != nullptr) {
      auto saved = ann.client->save_item(c.vault_id, c.item_id, note_item("n2"));
      ASSERT_FALSE(saved);
      EXPECT_EQ(saved.error().message(), c.save_text);
    }
    auto deleted = ann.client->delete_item(c.vault_id, c.item_id);
    ASSERT_FALSE(deleted);
    EXPECT_EQ(deleted.error().message(), c.delete_text);
  };
  for (const Case& c : online) run(c);
  // Dropping only the token keeps the keys, so the client is still unlocked, and the writes report
  // it as offline.
  ann.client->session()->token.reset();
  for (const Case& c : offline) run(c);
  // From here on the client is locked. A delete of an unstored item still reports "not found",
  // while the save in the same case reports locked.
  ann.client->clear_session();
  for (const Case& c : locked) run(c);

  // Every case failed before sending anything, and the store is unchanged across all vaults, since
  // std::nullopt lists every vault.
  EXPECT_TRUE(server.requests().empty());
  EXPECT_EQ(*ann.client->store().list_items(std::nullopt), before);
}

}  // namespace
}  // namespace larkspire::testing
