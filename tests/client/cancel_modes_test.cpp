// A cancellation raised on the HTTP client stops only the operations run with OnCancel::Stop;
// every other operation sends all its requests and ends as it would without it.

#include <gtest/gtest.h>

#include "client/account_fixture.hpp"
#include "client/sample_items.hpp"
#include "larkspire/client/client.hpp"
#include "sign_in_steps.hpp"

namespace larkspire::testing {
namespace {

using client::OnCancel;

class CancelModes : public AccountFixture {
 protected:
  void SetUp() override {
    AccountFixture::SetUp();
    ann = add_account("ann@example.com", "correct horse", true, /*is_admin=*/true);
    bob = add_account("bob@example.com");
    team = add_vault({{&ann, "owner"}, {&bob, "editor"}}, "Team");
    put_item(team, note_item("on the server"));
  }

  std::size_t stored_items() { return ann.client->store().list_items(team.id)->size(); }

  TestMember ann;
  TestMember bob;
  TestVault team;
};

TEST_F(CancelModes, WhileRaisedOnlyTheStoppingSyncAndImportStop) {
  client::Client& c = *ann.client;
  c.http().raise_cancel();
  server.clear_requests();

  auto sync = c.sync(OnCancel::Stop);
  ASSERT_FALSE(sync);
  EXPECT_EQ(sync.error().message(),
            "cannot reach the server: error sending request: request cancelled");
  auto import = c.import_items(team.id, {note_item("imported")}, OnCancel::Stop);
  ASSERT_FALSE(import);
  EXPECT_EQ(import.error().message(), "cannot import: stopped by a lock before any item was saved");
  EXPECT_TRUE(server.requests().empty());
  EXPECT_EQ(stored_items(), 0u);

  // Everything else, syncs inside other operations included.
  ASSERT_TRUE(c.sync());
  EXPECT_EQ(stored_items(), 1u);
  auto saved = c.save_item(team.id, std::nullopt, note_item("saved"));
  ASSERT_TRUE(saved) << saved.error().debug();
  auto imported = c.import_items(team.id, {note_item("imported")});
  ASSERT_TRUE(imported) << imported.error().debug();
  EXPECT_EQ(imported->imported, 1u);
  ASSERT_TRUE(c.remove_member(team.id, bob.user_id));
  EXPECT_EQ(server.vault(team.id.to_string())->key_version, 2);
  EXPECT_EQ(stored_items(), 3u);  // pulled again under the new key
  ASSERT_TRUE(c.share_vault(team.id, bob.email, "editor"));
  ASSERT_TRUE(c.rotate_key(team.id));
  EXPECT_EQ(server.vault(team.id.to_string())->key_version, 3);
  ASSERT_TRUE(c.delete_item(team.id, *saved));
  auto other = c.create_vault("Other");
  ASSERT_TRUE(other);
  ASSERT_TRUE(c.delete_vault(*other));
  auto invite = c.create_invite();
  ASSERT_TRUE(invite);
  auto registered = c.register_account(server.url(), "carol@example.com", "Carol", "pw", *invite);
  ASSERT_TRUE(registered) << registered.error().debug();
  auto status = c.login(server.url(), ann.email, ann.password);
  ASSERT_TRUE(status) << status.error().debug();
  EXPECT_TRUE(status->online);
  c.logout();

  std::size_t logouts = 0;
  for (const LoggedRequest& request : server.requests()) {
    EXPECT_EQ(request.status / 100, 2) << request.method << " " << request.path;
    logouts += request.path == "/v1/logout";
  }
  EXPECT_EQ(logouts, 1u);

  c.http().lower_cancel();
  install_session(ann);
  EXPECT_TRUE(c.sync(OnCancel::Stop));
}

// A cancelled request never stood for an unreachable server: the sign-in does not unlock
// offline for it.
TEST_F(CancelModes, ACancelledRequestLeadsToNoOfflineUnlock) {
  client::Client& c = *ann.client;
  const std::string url = server.url();
  c.logout();
  struct Case {
    const char* transport_error;
    bool unlocks;
  } cases[] = {
      {"error sending request: request cancelled", false},
      {"error reading response body: request cancelled", false},
      {"error sending request: Couldn't connect to server", true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.transport_error);
    auto result = client::offline_fallback(c, client::ClientError::network(k.transport_error), url,
                                           ann.email, ann.password);
    EXPECT_EQ(bool(result), k.unlocks);
    if (k.unlocks) {
      EXPECT_FALSE(result->online);
    } else {
      EXPECT_EQ(result.error(), client::ClientError::network(k.transport_error));
    }
    EXPECT_EQ(c.session().has_value(), k.unlocks);
    c.logout();
  }
}

}  // namespace
}  // namespace larkspire::testing
