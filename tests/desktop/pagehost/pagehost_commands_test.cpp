// A whole session through the page host program against the fake account server.

#include <gtest/gtest.h>

#include <map>
#include <nlohmann/json.hpp>

#include "client/temp_folder.hpp"
#include "desktop/pagehost/pagehost_process.hpp"
#include "desktop/support/commands_fixture.hpp"
#include "support/fake_server.hpp"

namespace larkspire::testing {
namespace {

using nlohmann::json;

class PageHostSession : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(server.start()); }

  json call(PageHostProcess& host, const std::string& name, const json& args = json::object()) {
    return host.call(name, args);
  }
  json value(PageHostProcess& host, const std::string& name, const json& args = json::object()) {
    return host.value(name, args);
  }

  FakeServer server;
  TempFolder folder{"larkspire-pagehost"};
};

TEST_F(PageHostSession, RegisterSignInAndWorkThenRestart) {
  const json credentials = {
      {"server", server.url()}, {"email", "ann@example.com"}, {"password", "correct horse"}};
  {
    PageHostProcess host({"--data-dir", folder.file("data")});
    EXPECT_FALSE(value(host, "status")["unlocked"].get<bool>());
    json registration = credentials;
    registration["name"] = "Ann";
    EXPECT_TRUE(value(host, "register", registration).is_null());
    EXPECT_TRUE(value(host, "login", credentials)["online"].get<bool>());

    const json vault = value(host, "create_vault", {{"name", "Team"}});
    const json item =
        value(host, "save_item", {{"vaultId", vault}, {"item", login_item("Mail", "ann")}});
    EXPECT_EQ(value(host, "get_item", {{"vaultId", vault}, {"itemId", item}})["item"]["username"],
              "ann");
    EXPECT_EQ(call(host, "totp", {{"vaultId", vault}, {"itemId", item}})["error"], "not found");

    // Several in flight when the input ends: each is answered before the host exits. (No "lock"
    // among them: tasks reach the AppState lock in whatever order their threads get there.)
    std::map<int, std::string> sent;
    int next_id = 1000;
    for (const char* name : {"list_vaults", "list_items", "sync", "status", "list_items"}) {
      sent[++next_id] = name;
      host.send(json{{"id", next_id}, {"cmd", name}}.dump());
    }
    host.close_input();
    std::map<int, json> answered;
    while (auto line = host.read_line()) {
      json reply = json::parse(*line);
      answered[reply["id"].get<int>()] = reply;
    }
    ASSERT_EQ(answered.size(), sent.size());
    for (const auto& [id, reply] : answered) {
      SCOPED_TRACE(sent[id]);
      EXPECT_TRUE(reply["ok"].get<bool>()) << reply;
    }
    EXPECT_EQ(host.wait_exit(), 0);
  }
  {
    // The store stays: the profile is known, the session is not.
    PageHostProcess host({"--data-dir", folder.file("data")});
    const json status = value(host, "status");
    EXPECT_FALSE(status["unlocked"].get<bool>());
    EXPECT_EQ(status["email"], "ann@example.com");
    EXPECT_EQ(status["name"], "Ann");
    EXPECT_EQ(call(host, "list_vaults")["error"], "the vault is locked");
  }
}

}  // namespace
}  // namespace larkspire::testing
