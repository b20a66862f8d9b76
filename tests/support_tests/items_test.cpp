// Item saves and deletions with their revision and key-version checks, and the change feed.

#include <gtest/gtest.h>

#include "server_test_support.hpp"
#include "support/wire_formats.hpp"

namespace larkspire::testing {
namespace {

using nlohmann::json;

// Fixture with one owner account as the only member of one vault; the helpers act as that owner
// unless another token is given.
class Items : public ServerTest {
 protected:
  void SetUp() override {
    ServerTest::SetUp();
    owner = add_account("owner@example.com");
    vault = add_vault({{&owner, "owner"}});
  }

  // Sends a save on the given base revision; an empty token means the owner's.
  Reply save(const std::string& item, std::int64_t base, const Bytes& blob, int key_version = 1,
             const std::string& token = "") {
    return api().put(items_path(vault, item),
                     {{"base_revision", base}, {"blob", b64(blob)}, {"key_version", key_version}},
                     token.empty() ? owner.token : token);
  }
  // The base revision goes in the query, since a DELETE carries no body.
  Reply remove(const std::string& item, std::int64_t base, const std::string& token = "") {
    return api().del(items_path(vault, item) + "?base_revision=" + std::to_string(base),
                     token.empty() ? owner.token : token);
  }
  // The cursor is passed as text so the tests can send the extreme 64-bit values.
  Reply pull(const std::string& since) {
    return api().get(items_path(vault) + "?since=" + since, owner.token);
  }

  TestAccount owner;
  std::string vault;
};

TEST_F(Items, TheFeedAnswersEveryChangeAfterTheCursorWithTombstones) {
  const std::string a = random_uuid();
  const std::string b = random_uuid();
  const Bytes a1 = sealed(10), a2 = sealed(11), b1 = sealed(12);
  // Each save answers with the item's new revision; a's second save uses base 1, its current
  // revision.
  EXPECT_EQ(save(a, 0, a1).body, R"({"revision":1})");
  EXPECT_EQ(save(b, 0, b1).body, R"({"revision":1})");
  EXPECT_EQ(save(a, 1, a2).body, R"({"revision":2})");
  // Deleting b leaves a tombstone at revision 2.
  EXPECT_EQ(remove(b, 1).status, 204);

  // Feed entries carry the item's revision, not the vault's sequence number; a tombstone's blob is
  // null.
  json a_entry = {{"blob", b64(a2)}, {"id", a}, {"revision", 2}};
  json b_entry = {{"blob", nullptr}, {"id", b}, {"revision", 2}};
  struct Case {
    std::string since;
    json items;
  };
  // Four changes give seq 4: a's first save 1, b's save 2, a's second save 3, b's delete 4. The
  // feed lists items whose last change is after the cursor. A cursor of 3 leaves only b, changed
  // at 4, while 4 and the largest value leave nothing. A cursor of 0, the smallest value or 2
  // gives both, in the order of their last change.
  const Case cases[] = {
      {"0", json::array({a_entry, b_entry})},
      {"-9223372036854775808", json::array({a_entry, b_entry})},
      {"2", json::array({a_entry, b_entry})},
      {"3", json::array({b_entry})},
      {"4", json::array()},
      {"9223372036854775807", json::array()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.since);
    Reply reply = pull(c.since);
    ASSERT_EQ(reply.status, 200) << reply.body;
    // Every answer reports the vault's current seq and key version, whatever the cursor.
    EXPECT_EQ(reply.body, (json{{"items", c.items}, {"key_version", 1}, {"seq", 4}}).dump());
  }

  std::optional<Vault> stored = server.vault(vault);
  // Two items: the deleted one stays as a tombstone.
  ASSERT_EQ(stored->items.size(), 2u);
  EXPECT_EQ(stored->items[0].blob, a2);  // stored unopened, byte for byte
  EXPECT_EQ(stored->items[1].blob, std::nullopt);
  EXPECT_EQ(stored->seq, 4);
}

TEST_F(Items, StaleRevisionsAndKeyVersionsConflict) {
  const std::string item = random_uuid();
  // item reaches revision 2; gone is saved, then deleted, leaving a tombstone at revision 2.
  ASSERT_EQ(save(item, 0, sealed()).status, 200);
  ASSERT_EQ(save(item, 1, sealed()).status, 200);
  const std::string gone = random_uuid();
  ASSERT_EQ(save(gone, 0, sealed()).status, 200);
  ASSERT_EQ(remove(gone, 1).status, 204);

  struct Case {
    const char* what;
    Reply reply;
    int status;
    std::string error;
  };
  // Each reply is sent while the array is initialized, in the listed order, so the last case saves
  // gone anew only after the delete cases have met its tombstone. An unknown id counts as revision
  // 0, and base 2 is current for the old-key case, so there only the key version is at fault.
  const Case cases[] = {
      {"save on a stale base", save(item, 1, sealed()), 409,
       "base revision 1 is not the item's current revision 2"},
      {"save of a new item over an existing one", save(item, 0, sealed()), 409,
       "base revision 0 is not the item's current revision 2"},
      {"save of a new item with a base", save(random_uuid(), 3, sealed()), 409,
       "base revision 3 is not the item's current revision 0"},
      {"save with an old key version", save(item, 2, sealed(), 0), 409,
       "key version 0 is not the vault's current version 1"},
      {"delete on a stale base", remove(item, 1), 409,
       "base revision 1 is not the item's current revision 2"},
      {"delete of a deleted item", remove(gone, 2), 409, "item is already deleted"},
      {"delete of an unknown item", remove(random_uuid(), 0), 404, "unknown item"},
      {"save of a deleted item anew", save(gone, 0, sealed()), 200, ""},
  };
  // A successful reply has no error text, so error() gives the empty string the last case expects.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.reply.status, c.status) << c.reply.body;
    EXPECT_EQ(c.reply.error(), c.error);
  }
  // The revision goes on from the tombstone's.
  EXPECT_EQ(server.vault(vault)->items.back().revision, 3);
  EXPECT_EQ(server.vault(vault)->items.back().id, gone);
}

TEST_F(Items, ReadersReadAndOnlyMembersSeeTheVault) {
  TestAccount reader = add_account("reader@example.com");
  TestAccount odd = add_account("odd@example.com");
  TestAccount stranger = add_account("stranger@example.com");
  ASSERT_TRUE(server.add_member(vault, {reader.user_id, "reader", wrapped_key()}));
  // The role "Editor " is neither "owner" nor "reader".
  ASSERT_TRUE(server.add_member(vault, {odd.user_id, "Editor ", wrapped_key()}));
  const std::string item = random_uuid();
  ASSERT_EQ(save(item, 0, sealed()).status, 200);

  Reply reader_save = save(item, 1, sealed(), 1, reader.token);
  EXPECT_EQ(reader_save.status, 403);
  EXPECT_EQ(reader_save.error(), "a reader cannot change items");
  EXPECT_EQ(remove(item, 1, reader.token).status, 403);
  // A reader may still pull the feed.
  EXPECT_EQ(api().get(items_path(vault) + "?since=0", reader.token).status, 200);
  // Only "reader" is read-only; any other role text may write.
  EXPECT_EQ(save(item, 1, sealed(), 1, odd.token).status, 200);

  // A non-member and an unknown vault get the same 404 and text, so the answer does not tell them
  // apart.
  for (const Reply& reply : {api().get(items_path(vault) + "?since=0", stranger.token),
                             save(item, 2, sealed(), 1, stranger.token),
                             api().get(items_path(random_uuid()) + "?since=0", owner.token)}) {
    EXPECT_EQ(reply.status, 404);
    EXPECT_EQ(reply.error(), "unknown vault");
  }
  // Revision 2 comes from the odd member's save; the reader's and the stranger's saves left the
  // item alone.
  EXPECT_EQ(server.vault(vault)->items[0].revision, 2);
}

}  // namespace
}  // namespace larkspire::testing
