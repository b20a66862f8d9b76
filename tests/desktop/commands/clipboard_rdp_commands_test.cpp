// copy_text and connect_rdp work on the desktop services alone: without the Integration state
// they copy and launch all the same, while the commands that look Integration up answer the
// state text. Without the desktop services (the command layer alone) they cannot work at all.

#include <gtest/gtest.h>

#include "client/temp_folder.hpp"
#include "desktop/support/integration_fixture.hpp"

namespace larkspire::testing {
namespace {

using nlohmann::json;

class ClipboardRdpCommands : public IntegrationFixture {};

TEST_F(ClipboardRdpCommands, CopyAndLaunchWithoutIntegration) {
  const std::string desk = put_login(rdp_item("Desk"));
  ASSERT_TRUE(ok_value(commands->call("sync")).is_null());
  ASSERT_FALSE(commands->services().integration);

  EXPECT_TRUE(
      ok_value(commands->call("copy_text", {{"text", "abc"}, {"secret", false}})).is_null());
  EXPECT_EQ(fake.clipboard.text(), "abc");

  fake.remote_desktop.end_at_once(true);
  EXPECT_TRUE(
      ok_value(commands->call("connect_rdp", {{"vaultId", vault}, {"itemId", desk}})).is_null());
  const auto started = fake.remote_desktop.started();
  ASSERT_EQ(started.size(), 1u);
  EXPECT_EQ(started[0].connection.address, "desk.example.com:3390");
  EXPECT_EQ(started[0].password, "rdp pw");

  for (std::string name : {"cancel_autotype", "integration_info", "pending_autotype"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(error_text(commands->call(name)),
              "state not managed for field `integration` on command `" + name +
                  "`. You must call `.manage()` before using this command");
  }
}

TEST(ClipboardRdpCommandsAlone, WithoutDesktopServicesFailAsUnforeseen) {
  TempFolder folder{"larkspire-desktop"};
  CommandHarness commands{local_client(folder.path().string())};
  const std::string id = "00000000-0000-4000-8000-000000000000";
  const std::pair<const char*, json> calls[] = {
      {"copy_text", {{"text", "x"}, {"secret", false}}},
      {"connect_rdp", {{"vaultId", id}, {"itemId", id}}},
  };
  for (const auto& [name, args] : calls) {
    SCOPED_TRACE(name);
    EXPECT_EQ(error_text(commands.call(name, args)), "the command failed unexpectedly");
  }
}

}  // namespace
}  // namespace larkspire::testing
