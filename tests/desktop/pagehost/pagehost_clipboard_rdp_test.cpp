// copy_text and connect_rdp through the page host, against its fake clipboard, credential store
// and Remote Desktop.

#include <gtest/gtest.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <thread>

#include "client/temp_folder.hpp"
#include "desktop/pagehost/pagehost_process.hpp"
#include "desktop/support/commands_fixture.hpp"
#include "support/fake_server.hpp"

namespace larkspire::testing {
namespace {

using nlohmann::json;

class PageHostClipboardRdp : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(server.start()); }

  // Registers, signs in and creates a vault; its id.
  json sign_in_with_vault() {
    const json account = {
        {"server", server.url()}, {"email", "ann@example.com"}, {"password", "correct horse"}};
    json registration = account;
    registration["name"] = "Ann";
    EXPECT_TRUE(host.value("register", registration).is_null());
    EXPECT_TRUE(host.value("login", account)["online"].get<bool>());
    return host.value("create_vault", {{"name", "Team"}});
  }
  json save(const json& vault, const json& item) {
    return host.value("save_item", {{"vaultId", vault}, {"item", item}});
  }

  FakeServer server;
  TempFolder folder{"larkspire-pagehost"};
  PageHostProcess host{{"--data-dir", folder.file("data")}};
};

TEST_F(PageHostClipboardRdp, CopyText) {
  EXPECT_TRUE(host.value("copy_text", {{"text", "hunter2"}, {"secret", true}}).is_null());
  json board = host.control("clipboard");
  EXPECT_EQ(board["text"], "hunter2");
  std::vector<std::string> names;
  for (const json& format : board["formats"]) names.push_back(format["name"]);
  EXPECT_EQ(names, (std::vector<std::string>{
                       "CF_UNICODETEXT", "ExcludeClipboardContentFromMonitorProcessing",
                       "CanIncludeInClipboardHistory", "CanUploadToCloudClipboard"}));

  EXPECT_TRUE(host.value("copy_text", {{"text", "abc"}, {"secret", false}}).is_null());
  board = host.control("clipboard");
  EXPECT_EQ(board["formats"], json::parse(R"([{"format":13,"name":"CF_UNICODETEXT","size":8}])"));

  // Held by another program: the copy gives up and the clipboard keeps what it had.
  host.control("clipboard", {{"write", "theirs"}, {"in_use", true}});
  EXPECT_EQ(host.call("copy_text", {{"text", "mine"}, {"secret", true}})["error"],
            "The clipboard is in use by another program.");
  EXPECT_EQ(host.control("clipboard", {{"in_use", false}})["text"], "theirs");

  EXPECT_EQ(host.call("copy_text")["error"],
            "invalid args `text` for command `copy_text`: command copy_text missing required key "
            "text");
  EXPECT_EQ(host.call("copy_text", {{"text", "x"}, {"secret", "yes"}})["error"],
            "invalid args `secret` for command `copy_text`: invalid type: string \"yes\", expected "
            "a boolean");
}

TEST_F(PageHostClipboardRdp, ConnectRdp) {
  const json vault = sign_in_with_vault();
  json direct = rdp_item("Desk");
  direct["host"] = "desk2";
  direct["port"] = 3389;
  direct.erase("gateway");
  const json direct_id = save(vault, direct);
  const json gateway_id = save(vault, rdp_item("Behind a gateway"));
  const json login_id = save(vault, login_item("Mail", "ann"));
  json bad = rdp_item("Bad");
  bad["host"] = "bad host";
  const json bad_id = save(vault, bad);

  host.control("credentials", {{"seed",
                                {{"target_name", "TERMSRV/desk2"},
                                 {"user_name", "me"},
                                 {"secret", "mine"},
                                 {"comment", "my own"}}}});
  EXPECT_TRUE(host.value("connect_rdp", {{"vaultId", vault}, {"itemId", direct_id}}).is_null());
  EXPECT_TRUE(host.value("connect_rdp", {{"vaultId", vault}, {"itemId", gateway_id}}).is_null());

  const json processes = host.control("processes")["processes"];
  ASSERT_EQ(processes.size(), 2u);
  EXPECT_EQ(processes[0]["program"], "C:\\Windows\\System32\\mstsc.exe");
  EXPECT_EQ(processes[0]["argument"], "/v:desk2");
  // Through the gateway mstsc.exe is given a connection file instead.
  EXPECT_EQ(processes[1]["argument"], nullptr);
  EXPECT_EQ(processes[1]["address"], "desk.example.com:3390");
  EXPECT_EQ(processes[1]["gateway"], "gw.example.com");
  EXPECT_EQ(processes[1]["user_name"], "CORP\\admin");

  // While both run, the lent credentials stand in for the user's own.
  json answer = host.control("credentials");
  json credentials = answer["credentials"];
  ASSERT_EQ(credentials.size(), 2u) << credentials;
  for (const json& credential : credentials) EXPECT_NE(credential["secret"], "mine");
  // Kept meanwhile: the user's own credential, and a marker for the host that had none.
  json kept = json::array();
  for (const json& backup : answer["backups"]) kept.push_back(backup["target_name"]);
  EXPECT_EQ(kept, (json{"com.larkspire.desktop/rdp-backup/TERMSRV/desk2",
                        "com.larkspire.desktop/rdp-lent/TERMSRV/desk.example.com"}));

  // Once mstsc ends, the watchers (polling every 500 ms of the fake clock) put back what was there.
  // They run apart: one may have removed its lent credential while the other has not yet restored.
  host.control("processes", {{"end", 0}});
  host.control("processes", {{"end", 1}});
  for (int tries = 0; tries < 500; ++tries) {
    host.control("clock", {{"advance_ms", 500}});
    answer = host.control("credentials");
    credentials = answer["credentials"];
    if (credentials.size() == 1 && credentials[0]["secret"] == "mine" &&
        answer["backups"].empty()) {
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_EQ(answer["backups"], json::array());
  ASSERT_EQ(credentials.size(), 1u) << credentials;
  EXPECT_EQ(credentials[0]["target_name"], "TERMSRV/desk2");
  EXPECT_EQ(credentials[0]["user_name"], "me");
  EXPECT_EQ(credentials[0]["secret"], "mine");
  EXPECT_EQ(credentials[0]["comment"], "my own");

  const json unknown = "00000000-0000-4000-8000-000000000000";
  const struct {
    json item;
    std::string error;
  } failures[] = {
      {login_id, "This item is not a Remote Desktop host."},
      {bad_id, "\"bad host\" is not a valid host name or address."},
      {unknown, "not found"},
  };
  for (const auto& failure : failures) {
    SCOPED_TRACE(failure.error);
    EXPECT_EQ(host.call("connect_rdp", {{"vaultId", vault}, {"itemId", failure.item}})["error"],
              failure.error);
  }
  EXPECT_EQ(host.call("connect_rdp", {{"vaultId", vault}})["error"],
            "invalid args `itemId` for command `connect_rdp`: command connect_rdp missing required "
            "key itemId");
  EXPECT_EQ(host.control("processes")["processes"].size(), 2u);  // none of those started one

  EXPECT_TRUE(host.value("lock").is_null());
  EXPECT_EQ(host.call("connect_rdp", {{"vaultId", vault}, {"itemId", direct_id}})["error"],
            "the vault is locked");
}

}  // namespace
}  // namespace larkspire::testing
