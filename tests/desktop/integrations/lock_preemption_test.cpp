// A lock does not wait behind a slow sync: the sync or import that holds AppState stops early,
// keeps what it stored, and the lock runs next. Every other operation, and all work queued before
// the lock, runs to its end first.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <future>
#include <set>

#include "desktop/support/integration_fixture.hpp"
#include "larkspire/desktop/integrations/idle_lock.hpp"
#include "larkspire/desktop/runtime/app_state.hpp"

namespace larkspire::testing {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;
namespace integrations = desktop::integrations;

// Far longer than the test waits: a request held this long is held until released.
constexpr auto kSlow = 20s;

const std::string kCancelledSync =
    "cannot reach the server: error sending request: request cancelled";

Fault slow(std::string method, std::string path, int skip = 0) {
  Fault fault;
  fault.method = std::move(method);
  fault.path = std::move(path);
  fault.skip = skip;
  fault.delay = kSlow;
  return fault;
}

enum class Locker { Command, Tray, Idle };

const char* locker_name(Locker locker) {
  switch (locker) {
    case Locker::Command:
      return "lock command";
    case Locker::Tray:
      return "tray Lock";
    case Locker::Idle:
      return "idle lock";
  }
  return "";
}

class LockPreemption : public IntegrationFixture {
 protected:
  void SetUp() override {
    IntegrationFixture::SetUp();
    set_up_integrations();
    vaults = {team, add_vault({{ann.get(), "owner"}}, "Two"),
              add_vault({{ann.get(), "owner"}}, "Three")};
    for (const TestVault& v : vaults) {
      put_item(v, as_item(note_item("a")));
      put_item(v, as_item(note_item("b")));
    }
    ASSERT_TRUE(ok_value(commands->call("sync")).is_null());
  }

  bool unlocked() { return ok_value(commands->call("status"))["unlocked"].get<bool>(); }

  // Waits until the server has seen n requests in all.
  void wait_for_arrivals(std::size_t n) {
    ASSERT_TRUE(eventually([&] { return server.arrivals() >= n; })) << server.arrivals();
  }
  // Waits until every request that arrived has been answered and logged.
  void settle() {
    ASSERT_TRUE(eventually([&] { return server.requests().size() == server.arrivals(); }));
  }
  void wait_for_waiters(std::size_t n) {
    ASSERT_TRUE(eventually([&] { return commands->app().waiting() == n; }))
        << commands->app().waiting();
  }

  // Starts a lock as `locker` does; the future is ready once the lock has happened.
  std::future<void> start_lock(Locker locker) {
    switch (locker) {
      case Locker::Command:
        return std::async(std::launch::async, [reply = commands->start("lock")]() mutable {
          EXPECT_TRUE(ok_value(wait_reply(reply)).is_null());
        });
      case Locker::Tray: {
        const std::size_t before = log.count("locked");
        fake.tray.choose("lock");
        return std::async(std::launch::async,
                          [this, before] { EXPECT_TRUE(log.wait_for("locked", before + 1)); });
      }
      case Locker::Idle:
        fake.idle.set_idle(900'000ms);
        return std::async(std::launch::async, [this] {
          integrations::idle_test(integration);
          fake.idle.set_idle(0ms);
        });
    }
    return {};
  }

  // Runs the command with its first request held on the server until a lock waits behind it;
  // then lets the request go and answers the command's reply once the lock has happened too.
  desktop::CommandReply run_while_a_lock_waits(const std::string& command, json args, Fault hold,
                                               Locker locker) {
    server.add_fault(std::move(hold));
    const std::size_t arrived = server.arrivals();
    auto reply = commands->start(command, std::move(args));
    wait_for_arrivals(arrived + 1);
    std::future<void> lock = start_lock(locker);
    wait_for_waiters(1);
    server.release_delayed_answers();
    desktop::CommandReply answer = wait_reply(reply);
    lock.get();
    return answer;
  }

  // Where the first request of this method whose path matches the pattern stands in the
  // server's log; the log's size when there is none.
  std::size_t position(const std::string& method, const std::string& pattern) {
    const std::vector<LoggedRequest> seen = server.requests();
    for (std::size_t i = 0; i < seen.size(); ++i) {
      if (seen[i].method == method && path_pattern_matches(pattern, seen[i].path)) return i;
    }
    return seen.size();
  }
  std::size_t logout_position() { return position("POST", "/v1/logout"); }

  // Every request of the log answered with a status.
  void expect_all_answered() {
    for (const LoggedRequest& request : server.requests()) {
      EXPECT_NE(request.status, 0) << request.method << " " << request.path;
    }
  }

  // The vault's items as the client stores them and as the server holds them: (id, revision).
  using Revisions = std::set<std::pair<std::string, std::int64_t>>;
  Revisions stored_revisions(const TestVault& v) {
    desktop::AppState::Guard guard = commands->app().lock_blocking();
    Revisions out;
    const auto rows = guard.client().store().list_items(v.id);
    for (const client::ItemRow& row : rows.value()) {
      out.emplace(row.id.to_string(), row.revision);
    }
    return out;
  }
  Revisions server_revisions(const TestVault& v) {
    Revisions out;
    const std::optional<Vault> held = server.vault(v.id.to_string());
    for (const StoredItem& item : held.value().items) {
      if (item.blob) out.emplace(item.id, item.revision);
    }
    return out;
  }

  // Per vault: stored items and cursor, read with the permit once everything has settled.
  struct Stored {
    std::size_t items;
    std::int64_t cursor;
  };
  std::vector<Stored> stored() {
    desktop::AppState::Guard guard = commands->app().lock_blocking();
    std::vector<Stored> out;
    for (const TestVault& v : vaults) {
      auto row = guard.client().store().get_vault(v.id);
      auto items = guard.client().store().list_items(v.id);
      out.push_back({items->size(), row->has_value() ? (*row)->cursor : -1});
    }
    return out;
  }

  std::vector<TestVault> vaults;
};

TEST_F(LockPreemption, EveryLockCutsASlowSyncShortAndKeepsThePagesStored) {
  for (Locker locker : {Locker::Command, Locker::Tray, Locker::Idle}) {
    SCOPED_TRACE(locker_name(locker));
    if (!unlocked()) {
      ASSERT_TRUE(ok_value(commands->call("login", login_args(*ann))).is_object());
    }
    settle();
    // Everything is stored; the next sync pulls one new item per vault.
    for (const TestVault& v : vaults) put_item(v, as_item(note_item("new")));
    std::vector<Stored> before = stored();

    // The vault list and the first page come at once, the second page only after kSlow.
    server.add_fault(slow("GET", "/v1/vaults/*/items", 1));
    const std::size_t arrived = server.arrivals();
    auto sync = commands->start("sync");
    wait_for_arrivals(arrived + 3);  // the second page is on its way: the first is stored

    start_lock(locker).get();
    // The held page is still unanswered: the sync did not wait for it.
    EXPECT_EQ(server.requests().size(), server.arrivals() - 1);
    EXPECT_FALSE(unlocked());
    EXPECT_EQ(error_text(wait_reply(sync)), kCancelledSync);
    server.release_delayed_answers();

    // The first vault's page whole, the others untouched.
    std::vector<Stored> after = stored();
    std::size_t grown = 0;
    for (std::size_t i = 0; i < vaults.size(); ++i) {
      SCOPED_TRACE(i);
      if (after[i].cursor != before[i].cursor) {
        ++grown;
        EXPECT_EQ(after[i].items, before[i].items + 1);
        EXPECT_EQ(after[i].cursor, server.vault(vaults[i].id.to_string())->seq);
      } else {
        EXPECT_EQ(after[i].items, before[i].items);
      }
    }
    EXPECT_EQ(grown, 1u);
  }
}

TEST_F(LockPreemption, AnImportStopsBetweenItemsAndKeepsWhatTheServerStored) {
  const json document = {note_item("one"), note_item("two"), note_item("three"), note_item("four")};
  struct Case {
    const char* name;
    Fault hold;
    std::size_t arrivals;  // when the held request has arrived
    bool release;          // the held request is answered once the lock waits
    std::size_t saved;
    const char* text;
  } cases[] = {
      // The vault list and the first page come at once; the second page is cut off.
      {"in its sync", slow("GET", "/v1/vaults/*/items", 1), 3, false, 0,
       "cannot import: stopped by a lock before any item was saved"},
      // The sync (vault list, three pages) and two saves; the third save finishes.
      {"in its third save", slow("PUT", "/v1/vaults/*/items/*", 2), 4 + 3, true, 3,
       "cannot import: stopped by a lock after 3 items were saved; importing the file again "
       "saves the rest"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (!unlocked()) {
      ASSERT_TRUE(ok_value(commands->call("login", login_args(*ann))).is_object());
    }
    const Revisions before = server_revisions(team);
    server.add_fault(c.hold);
    const std::size_t arrived = server.arrivals();
    auto import = commands->start("import_items", {{"vaultId", vault}, {"json", document.dump()}});
    wait_for_arrivals(arrived + c.arrivals);

    std::future<void> lock = start_lock(Locker::Command);
    if (c.release) {
      wait_for_waiters(1);  // the held save keeps the lock waiting
      server.release_delayed_answers();
    }
    EXPECT_EQ(error_text(wait_reply(import)), c.text);
    lock.get();
    server.release_delayed_answers();
    EXPECT_FALSE(unlocked());

    EXPECT_EQ(server_revisions(team).size(), before.size() + c.saved);
    EXPECT_EQ(stored_revisions(team), server_revisions(team));
  }

  // Imported again, the saved items are passed over and the rest saved.
  ASSERT_TRUE(ok_value(commands->call("login", login_args(*ann))).is_object());
  json report =
      ok_value(commands->call("import_items", {{"vaultId", vault}, {"json", document.dump()}}));
  EXPECT_EQ(report, (json{{"imported", 1}, {"skipped", {"one", "two", "three"}}}));
  EXPECT_EQ(stored_revisions(team), server_revisions(team));
}

TEST_F(LockPreemption, MemberRemovalRunsItsWholeRotationBeforeTheLock) {
  TestMember bob = add_account("bob@example.com");
  TestVault shared = add_vault({{ann.get(), "owner"}, {&bob, "editor"}}, "Shared");
  put_item(shared, as_item(note_item("kept")));
  ASSERT_TRUE(ok_value(commands->call("sync")).is_null());
  server.clear_requests();

  const std::string id = shared.id.to_string();
  auto reply = run_while_a_lock_waits("remove_member",
                                      {{"vaultId", id}, {"userId", bob.user_id.to_string()}},
                                      slow("DELETE", "/v1/vaults/*/members/*"), Locker::Command);
  EXPECT_TRUE(ok_value(reply).is_null()) << body_of(reply);

  std::optional<Vault> stored = server.vault(id);
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->key_version, 2);
  ASSERT_EQ(stored->members.size(), 1u);
  EXPECT_EQ(stored->members[0].user_id, ann->user_id.to_string());
  // The rotation and its closing sync, then the lock's logout.
  const std::size_t rotate = position("POST", "/v1/vaults/" + id + "/rotate");
  ASSERT_LT(rotate, logout_position());
  const std::vector<LoggedRequest> seen = server.requests();
  EXPECT_EQ(seen[rotate].status / 100, 2);
  bool synced_after = false;
  for (std::size_t i = rotate + 1; i < logout_position(); ++i) {
    synced_after = synced_after || seen[i].path == "/v1/vaults";
  }
  EXPECT_TRUE(synced_after);
  expect_all_answered();
  EXPECT_FALSE(unlocked());
}

TEST_F(LockPreemption, ASaveInFlightOrQueuedIsSavedAndStoredBeforeTheLock) {
  struct Case {
    const char* name;
    Locker locker;
    bool queued;  // behind a sync that is running when the lock comes
  } cases[] = {
      {"in flight, tray Lock", Locker::Tray, false},
      {"in flight, idle lock", Locker::Idle, false},
      {"queued behind a sync, lock command", Locker::Command, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (!unlocked()) {
      ASSERT_TRUE(ok_value(commands->call("login", login_args(*ann))).is_object());
    }
    server.clear_requests();
    const json args = {{"vaultId", vault}, {"item", note_item(c.name)}};
    desktop::CommandReply reply = [&] {
      if (!c.queued) {
        return run_while_a_lock_waits("save_item", args, slow("PUT", "/v1/vaults/*/items/*"),
                                      c.locker);
      }
      server.add_fault(slow("GET", "/v1/vaults"));
      const std::size_t arrived = server.arrivals();
      auto sync = commands->start("sync");
      wait_for_arrivals(arrived + 1);
      auto save = commands->start("save_item", args);
      wait_for_waiters(1);
      std::future<void> lock = start_lock(c.locker);
      EXPECT_EQ(error_text(wait_reply(sync)), kCancelledSync);
      desktop::CommandReply saved = wait_reply(save);
      lock.get();
      server.release_delayed_answers();
      return saved;
    }();
    const json id = ok_value(reply);
    ASSERT_TRUE(id.is_string()) << body_of(reply);
    EXPECT_LT(position("PUT", "/v1/vaults/" + vault + "/items/" + id.get<std::string>()),
              logout_position());
    const Revisions on_server = server_revisions(team);
    EXPECT_TRUE(std::any_of(on_server.begin(), on_server.end(),
                            [&](const auto& item) { return item.first == id; }));
    EXPECT_EQ(stored_revisions(team), on_server);
    EXPECT_FALSE(unlocked());
  }
}

TEST_F(LockPreemption, AConflictedSaveRunsItsSyncBeforeTheLock) {
  put_item(team, as_item(note_item("from elsewhere")));
  Fault conflict = slow("PUT", "/v1/vaults/*/items/*");
  conflict.status = 409;
  conflict.body = R"({"error":"revision mismatch"})";
  server.clear_requests();
  auto reply = run_while_a_lock_waits(
      "save_item", {{"vaultId", vault}, {"item", note_item("mine")}}, conflict, Locker::Command);
  EXPECT_EQ(error_text(reply),
            "this was changed elsewhere; the latest version has been loaded, try again");
  // The conflict's sync loaded the other device's item before the lock.
  EXPECT_LT(position("GET", "/v1/vaults"), logout_position());
  expect_all_answered();
  EXPECT_EQ(stored_revisions(team), server_revisions(team));
}

TEST_F(LockPreemption, ASignInWhileALockWaitsSignsInOnlineThenLocks) {
  for (Locker locker : {Locker::Command, Locker::Idle}) {
    SCOPED_TRACE(locker_name(locker));
    server.clear_requests();
    auto reply =
        run_while_a_lock_waits("login", login_args(*ann), slow("POST", "/v1/prelogin"), locker);
    const json status = ok_value(reply);
    EXPECT_EQ(status["unlocked"], true) << body_of(reply);
    EXPECT_EQ(status["online"], true) << body_of(reply);
    // The sign-in, its sync, then the logout.
    EXPECT_LT(position("POST", "/v1/login"), logout_position());
    EXPECT_LT(position("GET", "/v1/vaults/*/items"), logout_position());
    EXPECT_LT(logout_position(), server.requests().size());
    expect_all_answered();
    EXPECT_FALSE(unlocked());
  }
}

TEST_F(LockPreemption, OtherCommandsWaitTheirTurnWithoutCancelling) {
  for (const TestVault& v : vaults) put_item(v, as_item(note_item("new")));
  Fault lagging = slow("GET", "/v1/vaults/*/items", 1);
  lagging.persistent = true;
  lagging.delay = 300ms;
  server.add_fault(lagging);
  const std::size_t arrived = server.arrivals();
  auto sync = commands->start("sync");
  wait_for_arrivals(arrived + 3);
  EXPECT_TRUE(unlocked());  // waits for the whole sync
  EXPECT_TRUE(ok_value(wait_reply(sync)).is_null());
  for (const Stored& s : stored()) EXPECT_EQ(s.items, 3u);
}

TEST_F(LockPreemption, ALockBehindAnotherLockStillEndsTheSessionOnTheServer) {
  server.clear_requests();
  {
    desktop::AppState::Guard held = commands->app().lock_blocking();
    auto first = commands->start("lock");
    ASSERT_TRUE(eventually([&] { return commands->app().waiting() == 1; }));
    fake.tray.choose("lock");
    ASSERT_TRUE(eventually([&] { return commands->app().waiting() == 2; }));
    held.release();
    EXPECT_TRUE(ok_value(wait_reply(first)).is_null());
  }
  ASSERT_TRUE(log.wait_for("locked"));
  std::size_t logouts = 0;
  for (const LoggedRequest& request : server.requests()) {
    if (request.method == "POST" && request.path == "/v1/logout") {
      ++logouts;
      EXPECT_EQ(request.status, 204);
    }
  }
  EXPECT_EQ(logouts, 1u);
}

}  // namespace
}  // namespace larkspire::testing
