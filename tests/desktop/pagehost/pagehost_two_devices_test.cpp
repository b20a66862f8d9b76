// One account on two devices, each a page host with its own store, against one fake server.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "client/temp_folder.hpp"
#include "desktop/pagehost/pagehost_process.hpp"
#include "desktop/support/commands_fixture.hpp"
#include "support/fake_server.hpp"

namespace larkspire::testing {
namespace {

using nlohmann::json;

constexpr const char* kConflict =
    "this was changed elsewhere; the latest version has been loaded, try again";

class TwoDevices : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server.start());
    json registration = credentials();
    registration["name"] = "Ann";
    ASSERT_TRUE(a.value("register", registration).is_null());
    ASSERT_TRUE(a.value("login", credentials())["online"].get<bool>());
    vault = a.value("create_vault", {{"name", "Team"}});
    item = a.value("save_item", {{"vaultId", vault}, {"item", login_item("Mail", "ann")}});
    ASSERT_TRUE(b.value("login", credentials())["online"].get<bool>());
  }

  json credentials() const {
    return {{"server", server.url()}, {"email", "ann@example.com"}, {"password", "correct horse"}};
  }
  json ids() const { return {{"vaultId", vault}, {"itemId", item}}; }
  json detail(PageHostProcess& host) { return host.value("get_item", ids()); }
  json save(PageHostProcess& host, const std::string& username, const json& base) {
    json args = ids();
    args["item"] = login_item("Mail", username);
    if (!base.is_null()) args["baseRevision"] = base;
    return host.call("save_item", args);
  }

  FakeServer server;
  TempFolder folder{"larkspire-two-devices"};
  PageHostProcess a{{"--data-dir", folder.file("a")}};
  PageHostProcess b{{"--data-dir", folder.file("b")}};
  json vault, item;
};

// A opens the item; B saves a change; A's 60-second sync stores it. A's save or delete based on
// what A opened is refused, and B's change stays.
TEST_F(TwoDevices, AWriteOnTheRevisionOpenedDoesNotOverwriteANewerOne) {
  const json opened = detail(a)["revision"];
  EXPECT_TRUE(save(b, "bob", detail(b)["revision"])["ok"].get<bool>());
  EXPECT_TRUE(a.value("sync").is_null());

  EXPECT_EQ(save(a, "ann again", opened)["error"], kConflict);
  json delete_args = ids();
  delete_args["baseRevision"] = opened;
  EXPECT_EQ(a.call("delete_item", delete_args)["error"], kConflict);
  EXPECT_TRUE(b.value("sync").is_null());
  for (PageHostProcess* host : {&a, &b}) {
    const json now = detail(*host);
    EXPECT_EQ(now["item"]["username"], "bob");
    EXPECT_EQ(now["revision"], opened.get<int>() + 1);
  }

  // Based on the revision now shown, the save goes through.
  EXPECT_TRUE(save(a, "ann again", detail(a)["revision"])["ok"].get<bool>());
  EXPECT_TRUE(b.value("sync").is_null());
  EXPECT_EQ(detail(b)["item"]["username"], "ann again");
}

// Without baseRevision the stored row's revision is the base, as it always was.
TEST_F(TwoDevices, WithoutABaseRevisionTheStoredOneIsTaken) {
  EXPECT_TRUE(save(b, "bob", nullptr)["ok"].get<bool>());
  EXPECT_TRUE(a.value("sync").is_null());
  EXPECT_TRUE(save(a, "ann again", nullptr)["ok"].get<bool>());
  EXPECT_TRUE(b.value("sync").is_null());
  EXPECT_EQ(detail(b)["item"]["username"], "ann again");
  EXPECT_TRUE(a.value("delete_item", ids()).is_null());
  EXPECT_TRUE(b.value("sync").is_null());
  EXPECT_EQ(b.call("get_item", ids())["error"], "not found");
}

}  // namespace
}  // namespace larkspire::testing
