// The integration commands and controls through the page host program.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "client/temp_folder.hpp"
#include "desktop/pagehost/pagehost_process.hpp"
#include "desktop/support/commands_fixture.hpp"
#include "support/fake_server.hpp"

namespace larkspire::testing {
namespace {

using nlohmann::json;

class PageHostIntegrations : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server.start());
    host = std::make_unique<PageHostProcess>(
        std::vector<std::string>{"--data-dir", folder.file("data")});
  }

  // Sends a request and answers its reply line; event lines that come first are kept.
  json request(const char* kind, const std::string& name, const json& args) {
    const int id = ++next_id;
    host->send(json{{"id", id}, {kind, name}, {"args", args}}.dump());
    while (auto line = host->read_line()) {
      json parsed = json::parse(*line);
      if (parsed.contains("event")) {
        events.push_back(parsed["event"].get<std::string>());
        continue;
      }
      EXPECT_EQ(parsed["id"], id) << *line;
      return parsed;
    }
    ADD_FAILURE() << name << ": no answer";
    return nullptr;
  }
  json value(const std::string& name, const json& args = json::object()) {
    json reply = request("cmd", name, args);
    EXPECT_TRUE(reply["ok"].get<bool>()) << reply;
    return reply["value"];
  }
  json control(const std::string& name, const json& args = json::object()) {
    json reply = request("control", name, args);
    EXPECT_TRUE(reply["ok"].get<bool>()) << reply;
    return reply["value"];
  }
  // Reads lines until the event has arrived (it may have come before an answer already).
  bool wait_event(const std::string& name) {
    while (true) {
      auto found = std::find(events.begin(), events.end(), name);
      if (found != events.end()) {
        events.erase(found);
        return true;
      }
      auto line = host->read_line(10000);
      if (!line) return false;
      json parsed = json::parse(*line);
      if (parsed.contains("event")) events.push_back(parsed["event"].get<std::string>());
    }
  }

  FakeServer server;
  TempFolder folder{"larkspire-pagehost"};
  std::unique_ptr<PageHostProcess> host;
  std::vector<std::string> events;
  int next_id = 0;
};

TEST_F(PageHostIntegrations, AutotypeLockAndQuit) {
  EXPECT_EQ(value("integration_info"), (json{{"hotkey", "Ctrl+Alt+A"},
                                             {"hotkey_registered", true},
                                             {"clipboard_clear_seconds", 30},
                                             {"auto_lock_minutes", 15}}));
  EXPECT_TRUE(value("pending_autotype").is_null());

  // Locked: the hotkey makes the window pending.
  EXPECT_TRUE(control("hotkey", {{"title", "Mail - Inbox"}}).is_null());
  ASSERT_TRUE(wait_event("autotype-pick"));
  EXPECT_EQ(value("pending_autotype"),
            (json{{"title", "Mail - Inbox"}, {"candidates", json::array()}}));

  const json credentials = {{"server", server.url()},
                            {"email", "ann@example.com"},
                            {"password", "correct horse"},
                            {"name", "Ann"}};
  EXPECT_TRUE(value("register", credentials).is_null());
  EXPECT_TRUE(value("login", credentials)["unlocked"].get<bool>());
  const json vault = value("create_vault", {{"name", "Team"}});
  const json item = value("save_item", {{"vaultId", vault}, {"item", login_item("Mail", "ann")}});
  json pick = value("pending_autotype");
  ASSERT_EQ(pick["candidates"].size(), 1u);
  EXPECT_EQ(pick["candidates"][0]["id"], item);

  EXPECT_TRUE(value("autotype_item", {{"vaultId", vault}, {"itemId", item}}).is_null());
  json typed = control("typed");
  EXPECT_EQ(typed["text"], "ann\tpw of Mail\n");
  EXPECT_EQ(typed["inputs"][0], (json{{"vk", 0}, {"scan", 'a'}, {"flags", 4}}));
  EXPECT_TRUE(value("pending_autotype").is_null());

  // Nothing pending and nothing but window `main` in front.
  control("windows", {{"focus", "Larkspire"}});
  EXPECT_EQ(request("cmd", "autotype_item", {{"vaultId", vault}, {"itemId", item}})["error"],
            "There is no other window to type into.");

  // The single match is typed at once.
  control("hotkey", {{"title", "Mail - Inbox"}});
  for (int i = 0; i < 200 && control("typed")["text"] != "ann\tpw of Mail\nann\tpw of Mail\n";
       ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(control("typed")["text"], "ann\tpw of Mail\nann\tpw of Mail\n");

  // Pending again, cancelled.
  control("hotkey", {{"title", "Unknown"}});
  ASSERT_TRUE(wait_event("autotype-pick"));
  EXPECT_EQ(value("pending_autotype")["title"], "Unknown");
  EXPECT_TRUE(value("cancel_autotype").is_null());
  EXPECT_TRUE(value("pending_autotype").is_null());

  // Fifteen idle minutes: the watcher locks once.
  control("clock", {{"idle_ms", 900000}, {"advance_ms", 15000}});
  ASSERT_TRUE(wait_event("locked"));
  EXPECT_FALSE(value("status")["unlocked"].get<bool>());

  EXPECT_EQ(control("tray", {{"click", "right"}}), (json{{"exit_status", nullptr}}));
  EXPECT_TRUE(control("tray", {{"item", "lock"}})["exit_status"].is_null());
  ASSERT_TRUE(wait_event("locked"));
  EXPECT_EQ(control("tray", {{"item", "quit"}}), (json{{"exit_status", 0}}));
  EXPECT_EQ(request("control", "nothing", json::object())["error"], "Control nothing not found");
}

}  // namespace
}  // namespace larkspire::testing
