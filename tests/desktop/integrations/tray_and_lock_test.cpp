// Set-up of the integrations, the tray, the lock routine and the idle lock.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <filesystem>

#include "desktop/support/integration_fixture.hpp"
#include "larkspire/desktop/integrations/idle_lock.hpp"
#include "larkspire/desktop/integrations/setup_integrations.hpp"
#include "larkspire/desktop/runtime/app_state.hpp"

namespace larkspire::testing {
namespace {

using desktop::platform::ButtonState;
using desktop::platform::MouseButton;
using desktop::platform::TrayIconEvent;
using nlohmann::json;
using namespace std::chrono_literals;
namespace integrations = desktop::integrations;

class TrayAndLock : public IntegrationFixture {
 protected:
  bool unlocked() { return ok_value(commands->call("status"))["unlocked"].get<bool>(); }
};

TEST_F(TrayAndLock, SetUpRegistersHotkeyTrayAndWatcher) {
  set_up_integrations();
  EXPECT_TRUE(fake.hotkey.registered());
  EXPECT_EQ(fake.hotkey.chord(),
            (desktop::platform::KeyChord{.control = true, .alt = true, .key = 'A'}));
  EXPECT_TRUE(fake.hotkey.no_repeat());

  ASSERT_TRUE(fake.tray.built());
  const auto& spec = fake.tray.spec();
  EXPECT_EQ(spec.tooltip, "Larkspire");
  ASSERT_EQ(spec.menu.size(), 3u);
  const std::vector<std::pair<std::string, std::string>> menu = {
      {"open", "Open Larkspire"}, {"lock", "Lock"}, {"quit", "Quit"}};
  for (std::size_t i = 0; i < menu.size(); ++i) {
    EXPECT_EQ(spec.menu[i].id, menu[i].first);
    EXPECT_EQ(spec.menu[i].text, menu[i].second);
  }
  EXPECT_EQ(fake.threads.started(), 1u);

  EXPECT_EQ(ok_value(commands->call("integration_info")), (json{{"hotkey", "Ctrl+Alt+A"},
                                                                {"hotkey_registered", true},
                                                                {"clipboard_clear_seconds", 30},
                                                                {"auto_lock_minutes", 15}}));
  EXPECT_EQ(body_of(commands->call("integration_info")),
            R"({"hotkey":"Ctrl+Alt+A","hotkey_registered":true,"clipboard_clear_seconds":30,)"
            R"("auto_lock_minutes":15})");
}

TEST_F(TrayAndLock, TakenHotkeyIsNoFailure) {
  fake.hotkey.set_taken(true);
  set_up_integrations();
  EXPECT_EQ(ok_value(commands->call("integration_info"))["hotkey_registered"], false);
}

TEST_F(TrayAndLock, SetUpFailures) {
  {
    fake.tray.fail_build("The tray icon could not be added.");
    auto setup = integrations::setup_integrations(shell(), commands->runtime(), desktop_services,
                                                  commands->services().app);
    ASSERT_FALSE(setup);
    EXPECT_EQ(setup.error(), "The tray icon could not be added.");
    EXPECT_EQ(fake.threads.started(), 0u);
  }
  desktop::platform::fake::FakePlatform other;
  desktop::platform::Platform refusing = other.platform();
  other.threads.set_refuse(true);
  desktop::HeadlessShell other_shell;
  auto setup = integrations::setup_integrations(
      other_shell, commands->runtime(), std::make_shared<integrations::DesktopServices>(refusing),
      commands->services().app);
  ASSERT_FALSE(setup);
  EXPECT_EQ(setup.error(), "the idle watcher thread could not be started");
}

TEST_F(TrayAndLock, TrayClicks) {
  set_up_integrations();
  struct Case {
    TrayIconEvent event;
    bool shows;
  };
  const std::vector<Case> cases = {
      {{TrayIconEvent::Kind::Click, MouseButton::Left, ButtonState::Up}, true},
      {{TrayIconEvent::Kind::Click, MouseButton::Left, ButtonState::Down}, false},
      {{TrayIconEvent::Kind::Click, MouseButton::Right, ButtonState::Up}, false},
      {{TrayIconEvent::Kind::Click, MouseButton::Middle, ButtonState::Up}, false},
      {{TrayIconEvent::Kind::DoubleClick, MouseButton::Left, ButtonState::Up}, false},
      {{TrayIconEvent::Kind::Enter, MouseButton::Left, ButtonState::Up}, false},
      {{TrayIconEvent::Kind::Move, MouseButton::Left, ButtonState::Up}, false},
      {{TrayIconEvent::Kind::Leave, MouseButton::Left, ButtonState::Up}, false},
  };
  std::size_t seen = 0;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(i);
    fake.tray.click(cases[i].event);
    auto operations = window_operations();
    if (cases[i].shows) {
      ASSERT_EQ(operations.size(), seen + 3);
      EXPECT_EQ(std::vector<std::string>(operations.begin() + seen, operations.end()),
                (std::vector<std::string>{"show", "unminimize", "set_focus"}));
    }
    EXPECT_EQ(operations.size(), seen + (cases[i].shows ? 3 : 0));
    seen = operations.size();
  }
}

TEST_F(TrayAndLock, MenuOpenUnknownAndQuit) {
  set_up_integrations();
  bool restored = false;
  integration->desktop->shutdown_steps.add([&] { restored = true; });
  fake.tray.choose("Open");
  fake.tray.choose("");
  EXPECT_TRUE(window_operations().empty());
  fake.tray.choose("open");
  EXPECT_EQ(window_operations(), (std::vector<std::string>{"show", "unminimize", "set_focus"}));
  EXPECT_FALSE(shell().exit_status().has_value());

  fake.tray.choose("quit");
  EXPECT_EQ(shell().exit_status(), 0);
  EXPECT_TRUE(restored);    // the shutdown steps ran before the exit
  EXPECT_TRUE(unlocked());  // Quit does not lock first
}

TEST_F(TrayAndLock, LockClearsTargetAndSendsLockedWhetherOrNotASessionExists) {
  set_up_integrations();
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    integration->pending_target.set(fake.windows.create("Mail"));
    fake.tray.choose("lock");
    ASSERT_TRUE(log.wait_for("locked", round + 1));
    EXPECT_FALSE(unlocked());
    EXPECT_TRUE(ok_value(commands->call("pending_autotype")).is_null());
  }
  EXPECT_EQ(log.events(), (std::vector<std::string>{"locked null", "locked null"}));
}

TEST_F(TrayAndLock, LockWaitsForTheRunningCommand) {
  set_up_integrations();
  {
    desktop::AppState::Guard held = commands->app().lock_blocking();
    fake.tray.choose("lock");  // returns at once
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(log.count("locked"), 0u);
  }
  ASSERT_TRUE(log.wait_for("locked"));
  EXPECT_FALSE(unlocked());
}

TEST_F(TrayAndLock, LockCommandIsTheLogoutOnly) {
  set_up_integrations();
  desktop::platform::WindowHandle mail = fake.windows.create("Mail");
  integration->pending_target.set(mail);
  EXPECT_TRUE(ok_value(commands->call("lock")).is_null());
  EXPECT_FALSE(unlocked());
  EXPECT_EQ(log.count("locked"), 0u);
  EXPECT_EQ(ok_value(commands->call("pending_autotype"))["title"], "Mail");
  EXPECT_TRUE(ok_value(commands->call("cancel_autotype")).is_null());
  EXPECT_TRUE(ok_value(commands->call("pending_autotype")).is_null());
  EXPECT_TRUE(ok_value(commands->call("cancel_autotype")).is_null());
}

TEST_F(TrayAndLock, IdleTests) {
  set_up_integrations();
  struct Case {
    std::chrono::milliseconds idle;
    bool failing;
    bool locks;
  };
  const std::vector<Case> cases = {
      {899'999ms, false, false},
      {900'000ms, true, false},  // the idle time cannot be read: skipped
      {900'000ms, false, true},
      {1'000'000ms, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.idle.count());
    if (c.locks) {
      ASSERT_TRUE(ok_value(commands->call("login", login_args(*ann))).is_object());
    }
    fake.idle.set_idle(c.idle);
    fake.idle.set_failing(c.failing);
    std::size_t locked_before = log.count("locked");
    integrations::idle_test(integration);
    EXPECT_EQ(log.count("locked"), locked_before + (c.locks ? 1 : 0));
    EXPECT_EQ(unlocked(), !c.locks);
    // Staying idle after a lock: no further logout, no further event.
    integrations::idle_test(integration);
    EXPECT_EQ(log.count("locked"), locked_before + (c.locks ? 1 : 0));
  }
}

TEST_F(TrayAndLock, UnavailableIdleTimeIsNoticedOnceAfterSignIn) {
  set_up_integrations();
  ASSERT_TRUE(ok_value(commands->call("lock")).is_null());
  fake.idle.set_unavailable(true);
  integrations::idle_test(integration);
  EXPECT_EQ(log.count("notice"), 0u);  // nobody signed in yet
  ASSERT_TRUE(ok_value(commands->call("login", login_args(*ann))).is_object());
  integrations::idle_test(integration);
  ASSERT_EQ(log.count("notice"), 1u);
  std::vector<std::string> events = log.events();
  std::string notice = *std::find_if(events.begin(), events.end(),
                                     [](const std::string& e) { return e.starts_with("notice "); });
  EXPECT_NE(notice.find(integrations::kIdleLockUnavailableNotice), std::string::npos) << notice;
  // Later tests, and a lock and sign-in again, say nothing more.
  integrations::idle_test(integration);
  ASSERT_TRUE(ok_value(commands->call("lock")).is_null());
  ASSERT_TRUE(ok_value(commands->call("login", login_args(*ann))).is_object());
  integrations::idle_test(integration);
  EXPECT_EQ(log.count("notice"), 1u);
  EXPECT_EQ(log.count("locked"), 0u);
  EXPECT_TRUE(unlocked());
}

TEST_F(TrayAndLock, AvailableIdleTimeIsNotNoticed) {
  set_up_integrations();
  ASSERT_TRUE(ok_value(commands->call("login", login_args(*ann))).is_object());
  // Readable, and a passing failure to read it, of a source that exists.
  fake.idle.set_idle(1'000ms);
  integrations::idle_test(integration);
  fake.idle.set_failing(true);
  integrations::idle_test(integration);
  EXPECT_EQ(log.count("notice"), 0u);
  EXPECT_TRUE(unlocked());
}

TEST_F(TrayAndLock, IdleLockOfAnOfflineSession) {
  set_up_integrations();
  ASSERT_TRUE(ok_value(commands->call("login", login_args(*ann))).is_object());
  ASSERT_TRUE(ok_value(commands->call("lock")).is_null());
  json args = login_args(*ann);
  server.stop();  // the sign-in falls back to the stored profile
  json status = ok_value(commands->call("login", args));
  ASSERT_EQ(status["online"], false);
  ASSERT_EQ(status["unlocked"], true);
  fake.idle.set_idle(900'000ms);
  integrations::idle_test(integration);
  EXPECT_EQ(log.count("locked"), 1u);
  EXPECT_FALSE(unlocked());
}

TEST_F(TrayAndLock, IdleLockDecidesBySessionWhenTheStatusCannotBeRead) {
  set_up_integrations();
  // The profile table is gone: every status read fails from now on.
  std::string database;
  for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
    if (entry.path().extension() == ".db") database = entry.path().string();
  }
  ASSERT_FALSE(database.empty());
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(database.c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db, "DROP TABLE profile", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(db);
  ASSERT_FALSE(commands->call("status").has_value());

  fake.idle.set_idle(900'000ms);
  integrations::idle_test(integration);
  EXPECT_EQ(log.count("locked"), 1u);
  integrations::idle_test(integration);
  EXPECT_EQ(log.count("locked"), 1u);
}

TEST_F(TrayAndLock, WatcherTestsEvery15Seconds) {
  set_up_integrations();
  fake.idle.set_idle(900'000ms);
  fake.clock.wait_for_sleepers(1);
  fake.clock.advance(14'999ms);
  std::this_thread::sleep_for(20ms);
  EXPECT_EQ(fake.idle.reads(), 0u);
  fake.clock.advance(1ms);
  ASSERT_TRUE(log.wait_for("locked"));
  ASSERT_TRUE(eventually([&] { return fake.idle.reads() == 1; }));
  // An hour more of idleness: the watcher keeps testing, nothing more is locked or sent.
  for (int i = 0; i < 240; ++i) {
    fake.clock.wait_for_sleepers(1);
    fake.clock.advance(15s);
    ASSERT_TRUE(eventually([&] { return fake.idle.reads() == 2u + i; }));
  }
  fake.clock.wait_for_sleepers(1);
  EXPECT_EQ(log.count("locked"), 1u);
}

TEST_F(TrayAndLock, InlineCommandsWithoutIntegration) {
  for (const char* name : {"cancel_autotype", "integration_info", "pending_autotype"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(error_text(commands->call(name)),
              std::string("state not managed for field `integration` on command `") + name +
                  "`. You must call `.manage()` before using this command");
  }
  EXPECT_EQ(error_text(commands->call("autotype_item", json::object())),
            "state not managed for field `integration` on command `autotype_item`. You must "
            "call `.manage()` before using this command");
}

}  // namespace
}  // namespace larkspire::testing
