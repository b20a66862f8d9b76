// copy_text and connect_rdp without the Integration state, whose platform they work with: the
// frame answers the state text before any argument is decoded, as for every command that needs
// a service.

#include <gtest/gtest.h>

#include "client/temp_folder.hpp"
#include "desktop/command_harness.hpp"

namespace larkspire::testing {
namespace {

TEST(ClipboardRdpCommands, AnswerTheStateTextWithoutIntegration) {
  TempFolder folder{"larkspire-desktop"};
  CommandHarness commands{local_client(folder.path().string())};
  const std::string id = "00000000-0000-4000-8000-000000000000";
  const struct {
    const char* name;
    nlohmann::json args;
    std::string error;
  } cases[] = {
      {"copy_text",
       {},
       "state not managed for field `integration` on command `copy_text`. You must call "
       "`.manage()` before using this command"},
      {"copy_text",
       {{"text", "x"}, {"secret", false}},
       "state not managed for field `integration` on command `copy_text`. You must call "
       "`.manage()` before using this command"},
      {"connect_rdp",
       {{"vaultId", id}, {"itemId", id}},
       "state not managed for field `integration` on command `connect_rdp`. You must call "
       "`.manage()` before using this command"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(error_text(commands.call(c.name, c.args)), c.error);
  }
}

}  // namespace
}  // namespace larkspire::testing
