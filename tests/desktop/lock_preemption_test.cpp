// A lock does not wait behind a slow server: the sync or import that holds AppState stops at its
// request in flight, keeps what it stored, and the lock runs at once.

#include <gtest/gtest.h>

#include <functional>

#include "desktop/integration_fixture.hpp"
#include "larkspire/desktop/integrations/locking.hpp"
#include "larkspire/desktop/runtime/app_state.hpp"

namespace larkspire::testing {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
namespace integrations = desktop::integrations;

// Far longer than any lock may take.
constexpr auto kSlow = 20s;
constexpr auto kQuick = 5s;

Fault slow(std::string method, std::string path, int skip) {
  Fault fault;
  fault.method = std::move(method);
  fault.path = std::move(path);
  fault.persistent = true;
  fault.skip = skip;
  fault.delay = kSlow;
  return fault;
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
  struct Locker {
    const char* name;
    std::function<void()> lock;
  };
  const std::vector<Locker> lockers = {
      {"lock command", [this] { EXPECT_TRUE(ok_value(commands->call("lock")).is_null()); }},
      {"tray Lock",
       [this] {
         const std::size_t before = log.count("locked");
         fake.tray.choose("lock");
         EXPECT_TRUE(log.wait_for("locked", before + 1));
       }},
      {"idle lock",
       [this] {
         fake.idle.set_idle(5'000'000, 900'000);
         integrations::idle_test(integration);
         fake.idle.set_idle(5'000'000, 0);
       }},
  };
  for (const Locker& locker : lockers) {
    SCOPED_TRACE(locker.name);
    if (!unlocked()) {
      ASSERT_TRUE(ok_value(commands->call("login", login_args(*ann))).is_object());
    }
    // Everything is stored; the next sync pulls one new item per vault.
    for (const TestVault& v : vaults) put_item(v, as_item(note_item("new")));
    std::vector<Stored> before = stored();

    // The vault list and the first page come at once, every later page only after kSlow.
    server.add_fault(slow("GET", "/v1/vaults/*/items", 1));
    const std::size_t arrived = server.arrivals();
    auto sync = commands->start("sync");
    wait_for_arrivals(arrived + 3);  // the second page is on its way: the first is stored

    const auto start = Clock::now();
    locker.lock();
    EXPECT_LT(Clock::now() - start, kQuick);
    EXPECT_FALSE(unlocked());
    std::string text = error_text(wait_reply(sync));
    EXPECT_EQ(text.rfind("cannot reach the server: ", 0), 0u) << text;
    server.clear_faults();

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

TEST_F(LockPreemption, AnImportStopsAtItsNextSaveWithTheRequestLayersText) {
  const json document = {note_item("one"), note_item("two"), note_item("three"), note_item("four")};
  // Two saves go through, the third waits.
  server.add_fault(slow("PUT", "/v1/vaults/*/items/*", 2));
  const std::size_t arrived = server.arrivals();
  auto import = commands->start("import_items", {{"vaultId", vault}, {"json", document.dump()}});
  // The sync (vault list, three pages), then three saves.
  wait_for_arrivals(arrived + 4 + 3);

  const auto start = Clock::now();
  EXPECT_TRUE(ok_value(commands->call("lock")).is_null());
  EXPECT_LT(Clock::now() - start, kQuick);
  EXPECT_EQ(error_text(wait_reply(import)),
            "cannot reach the server: error sending request: request cancelled");
  server.clear_faults();
  EXPECT_EQ(stored()[0].items, 2u + 2u);
  EXPECT_FALSE(unlocked());
}

TEST_F(LockPreemption, OtherCommandsWaitTheirTurnWithoutCancelling) {
  for (const TestVault& v : vaults) put_item(v, as_item(note_item("new")));
  Fault lagging = slow("GET", "/v1/vaults/*/items", 1);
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
