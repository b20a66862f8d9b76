// Auto-type through the hotkey and the commands pending_autotype and autotype_item.

#include "larkspire/desktop/integrations/autotype.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "desktop/support/integration_fixture.hpp"
#include "larkspire/desktop/runtime/app_state.hpp"

namespace larkspire::testing {
namespace {

using desktop::platform::WindowHandle;
using nlohmann::json;
using namespace std::chrono_literals;

class Autotype : public IntegrationFixture {
 protected:
  void SetUp() override {
    IntegrationFixture::SetUp();
    mail_id = put_login(login_item("Mail", "ann"));
    json bank = login_item("Bank", "ann.b");
    bank["window_titles"] = {"*Online Banking*"};
    bank_id = put_login(bank);
    json bank2 = login_item("Bank savings", "ann.s");
    bank2["window_titles"] = {"online banking"};
    put_login(bank2);
    json code = login_item("Code", "dev");
    code["autotype"] = "{USERNAME}{TAB}{TOTP}{ENTER}";
    code_id = put_login(code);
    note_id = put_login(note_item("Mail notes"));
    ASSERT_TRUE(ok_value(commands->call("sync")).is_null());
    set_up_integrations();
  }

  WindowHandle front_window(std::string_view title) {
    WindowHandle window = fake.windows.create(title);
    fake.windows.focus(window);
    return window;
  }
  json pending() { return ok_value(commands->call("pending_autotype")); }
  desktop::CommandReply autotype(const std::string& item) {
    return commands->call("autotype_item", {{"vaultId", vault}, {"itemId", item}});
  }
  static std::vector<std::string> names(const json& pick) {
    std::vector<std::string> list;
    for (const json& candidate : pick["candidates"]) list.push_back(candidate["name"]);
    return list;
  }
  // Waits until the hotkey's task has ended in one of its three ways.
  bool settled() {
    return eventually([&] {
      return !fake.keyboard.typed().empty() || log.count("notice") + log.count("autotype-pick") > 0;
    });
  }

  std::string mail_id, bank_id, code_id, note_id;
};

TEST_F(Autotype, HotkeyOverMainOrNoWindowDoesNothing) {
  fake.windows.focus(kMainHandle);
  ASSERT_TRUE(fake.hotkey.press());
  fake.windows.focus(WindowHandle::none);
  ASSERT_TRUE(fake.hotkey.press());
  std::this_thread::sleep_for(50ms);
  EXPECT_TRUE(log.events().empty());
  EXPECT_TRUE(pending().is_null());
  EXPECT_EQ(fake.keyboard.calls(), 0u);
}

TEST_F(Autotype, HotkeyTypesTheSingleMatchAtOnce) {
  front_window("Mail - Inbox");
  ASSERT_TRUE(fake.hotkey.press());
  ASSERT_TRUE(eventually([&] { return fake.keyboard.typed() == "ann\tpw of Mail\n"; }))
      << fake.keyboard.typed();
  std::this_thread::sleep_for(20ms);
  EXPECT_TRUE(log.events().empty());
  EXPECT_TRUE(window_operations().empty());
  EXPECT_TRUE(pending().is_null());
}

TEST_F(Autotype, HotkeyWithSeveralMatchesMakesTheWindowPending) {
  WindowHandle bank = front_window("My Online Banking - Browser");
  ASSERT_TRUE(fake.hotkey.press());
  ASSERT_TRUE(log.wait_for("autotype-pick"));
  EXPECT_EQ(log.events(), (std::vector<std::string>{"autotype-pick null"}));
  EXPECT_EQ(window_operations(), (std::vector<std::string>{"show", "unminimize", "set_focus"}));
  json pick = pending();
  EXPECT_EQ(pick["title"], "My Online Banking - Browser");
  EXPECT_EQ(names(pick), (std::vector<std::string>{"Bank", "Bank savings"}));
  // Members in declaration order.
  EXPECT_TRUE(body_of(commands->call("pending_autotype"))
                  .starts_with(R"({"title":"My Online Banking - Browser","candidates":[{"id":)"));

  // Asked again: the same target, with the title it has now.
  fake.windows.set_title(bank, "Online Banking: statements");
  EXPECT_EQ(pending()["title"], "Online Banking: statements");

  // A later press without a single match over another window replaces the target.
  front_window("Nothing matches this");
  ASSERT_TRUE(fake.hotkey.press());
  ASSERT_TRUE(log.wait_for("autotype-pick", 2));
  pick = pending();
  EXPECT_EQ(pick["title"], "Nothing matches this");
  EXPECT_EQ(pick["candidates"], json::array());

  // The pending window closes: null, now and later.
  fake.windows.close(fake.windows.find("Nothing matches this"));
  EXPECT_TRUE(pending().is_null());
  EXPECT_TRUE(pending().is_null());
}

TEST_F(Autotype, HotkeyWhileLockedPicksAfterUnlock) {
  ASSERT_TRUE(ok_value(commands->call("lock")).is_null());
  front_window("Mail - Inbox");
  ASSERT_TRUE(fake.hotkey.press());
  ASSERT_TRUE(log.wait_for("autotype-pick"));
  json pick = pending();
  EXPECT_EQ(pick["title"], "Mail - Inbox");
  EXPECT_EQ(pick["candidates"], json::array());
  ASSERT_TRUE(ok_value(commands->call("login", login_args(*ann))).is_object());
  // Logins only: the note whose name also matches is no candidate.
  EXPECT_EQ(names(pending()), std::vector<std::string>{"Mail"});
}

TEST_F(Autotype, HotkeyReportsTemplateErrors) {
  front_window("Code review");
  ASSERT_TRUE(fake.hotkey.press());
  ASSERT_TRUE(log.wait_for("notice"));
  EXPECT_EQ(log.events(),
            (std::vector<std::string>{"notice \"invalid auto-type sequence: {TOTP} is "
                                      "used but "
                                      "the item has no one-time code\""}));
  EXPECT_EQ(window_operations(), (std::vector<std::string>{"show", "unminimize", "set_focus"}));
  EXPECT_TRUE(pending().is_null());
  EXPECT_EQ(fake.keyboard.calls(), 0u);
}

TEST_F(Autotype, HotkeyTypingFailureIsANotice) {
  fake.keyboard.fail_from_call(1);
  front_window("Mail - Inbox");
  ASSERT_TRUE(fake.hotkey.press());
  ASSERT_TRUE(log.wait_for("notice"));
  EXPECT_EQ(log.events(), (std::vector<std::string>{"notice \"Windows blocked the "
                                                    "keystrokes. The target may be "
                                                    "running as administrator.\""}));
}

TEST_F(Autotype, PendingAutotypeWithNothingPendingDoesNotWaitForTheLock) {
  desktop::AppState::Guard held = commands->app().lock_blocking();
  auto reply = commands->start("pending_autotype");
  EXPECT_TRUE(ok_value(wait_reply(reply, 10)).is_null());
}

TEST_F(Autotype, AutotypeItemIntoThePendingTarget) {
  WindowHandle bank = front_window("Online Banking");
  ASSERT_TRUE(fake.hotkey.press());
  ASSERT_TRUE(log.wait_for("autotype-pick"));
  fake.windows.focus(kMainHandle);  // the user picks in window `main`

  // Not a login: "not found", and the pick stays pending.
  EXPECT_EQ(error_text(autotype(note_id)), "not found");
  EXPECT_EQ(pending()["title"], "Online Banking");

  fake.clock.wait_for_sleepers(1);  // the idle watcher's sleep is counted from its start
  const auto slept_before = fake.clock.total_slept();
  EXPECT_TRUE(ok_value(autotype(bank_id)).is_null());
  EXPECT_EQ(fake.windows.brought_forward(), std::vector<WindowHandle>{bank});
  EXPECT_EQ(fake.keyboard.typed(), "ann.b\tpw of Bank\n");
  EXPECT_TRUE(pending().is_null());
  // 350 ms to settle, 4 ms after each of the 15 characters, 20 ms after each of the 4 steps.
  EXPECT_EQ(fake.clock.total_slept() - slept_before, 350ms + 15 * 4ms + 4 * 20ms);
}

TEST_F(Autotype, AutotypeItemLosingFocusClearsTheTarget) {
  front_window("Online Banking");
  ASSERT_TRUE(fake.hotkey.press());
  ASSERT_TRUE(log.wait_for("autotype-pick"));
  WindowHandle other = fake.windows.create("Chat");
  fake.keyboard.on_send([&](std::size_t call) {
    if (call == 3) fake.windows.focus(other);
  });
  EXPECT_EQ(error_text(autotype(bank_id)), "The target window lost focus, so typing was stopped.");
  EXPECT_EQ(fake.keyboard.typed(), "ann");
  EXPECT_TRUE(pending().is_null());
}

TEST_F(Autotype, AutotypeItemWithNothingPending) {
  struct Case {
    std::optional<std::string> front;  // the window in front once `main` is minimized
    bool front_is_main;
    std::string error;  // empty: typed
  };
  const std::vector<Case> cases = {
      {std::nullopt, false, "There is no other window to type into."},
      {std::nullopt, true, "There is no other window to type into."},
      {"Editor", false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    fake.keyboard.clear();
    std::size_t minimized = 0;
    for (const auto& op : window_operations()) minimized += op == "minimize";
    if (c.front) {
      front_window(*c.front);
    } else {
      fake.windows.focus(c.front_is_main ? kMainHandle : WindowHandle::none);
    }
    auto reply = autotype(mail_id);
    if (c.error.empty()) {
      EXPECT_TRUE(ok_value(reply).is_null());
      EXPECT_EQ(fake.keyboard.typed(), "ann\tpw of Mail\n");
    } else {
      EXPECT_EQ(error_text(reply), c.error);
      EXPECT_EQ(fake.keyboard.calls(), 0u);
    }
    std::size_t now_minimized = 0;
    for (const auto& op : window_operations()) now_minimized += op == "minimize";
    EXPECT_EQ(now_minimized, minimized + 1);
  }
  EXPECT_TRUE(fake.windows.brought_forward().empty());
}

TEST_F(Autotype, TypingJobsRunOneAtATime) {
  front_window("Editor");
  // The first job's first press takes a while: a second job must
  // not type in between.
  fake.keyboard.on_send([&](std::size_t call) {
    if (call == 1) std::this_thread::sleep_for(100ms);
  });
  auto first = commands->start("autotype_item", {{"vaultId", vault}, {"itemId", mail_id}});
  auto second = commands->start("autotype_item", {{"vaultId", vault}, {"itemId", mail_id}});
  EXPECT_TRUE(ok_value(wait_reply(first, 10)).is_null());
  EXPECT_TRUE(ok_value(wait_reply(second, 10)).is_null());
  EXPECT_EQ(fake.keyboard.typed(), "ann\tpw of Mail\nann\tpw of Mail\n");
}

TEST_F(Autotype, ArgumentsAreDecodedBeforeTheLock) {
  desktop::AppState::Guard held = commands->app().lock_blocking();
  auto reply = commands->start("autotype_item", {{"itemId", mail_id}});
  EXPECT_EQ(error_text(wait_reply(reply, 10)),
            "invalid args `vaultId` for command `autotype_item`: "
            "command autotype_item missing "
            "required key vaultId");
}

}  // namespace
}  // namespace larkspire::testing
