// The commands answered on the event-loop thread, and the shell's answer to names the
// dispatcher does not know. All of them answer while the AppState lock is held.

#include <gtest/gtest.h>

#include "client/temp_folder.hpp"
#include "desktop/support/command_harness.hpp"

namespace larkspire::testing {
namespace {

using nlohmann::json;

class InlineCommands : public ::testing::Test {
 protected:
  TempFolder folder{"larkspire-desktop"};
  CommandHarness commands{local_client(folder.path().string())};
};

TEST_F(InlineCommands, UnknownNamesAreTheShellsNotFoundText) {
  auto guard = commands.app().lock_blocking();
  for (const char* name : {"Lock", "lock ", " lock", "", "LIST_ITEMS", "list_item", "list_itemss",
                           "a_name_far_longer_than_any"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(error_text(commands.call(name)), std::string("Command ") + name + " not found");
  }
}

TEST_F(InlineCommands, PlatformIgnoresItsArguments) {
  for (const json& args : {json::object(), json{{"x", 1}}, json{{"input", nullptr}}}) {
    EXPECT_EQ(ok_value(commands.call("platform", args)), kPlatformName);
  }
}

TEST_F(InlineCommands, ParseTotp) {
  struct Case {
    const char* input;
    std::string expected;  // the value's JSON, or the error text
    bool ok;
  };
  const std::vector<Case> cases = {
      {"JBSWY3DPEHPK3PXP",
       R"({"secret":"SGVsbG8h3q2+7w==","algorithm":"SHA1","digits":6,"period":30})", true},
      {" jbsw-y3dp ehpk=3pxp\n",
       R"({"secret":"SGVsbG8h3q2+7w==","algorithm":"SHA1","digits":6,"period":30})", true},
      {"\t otpauth://totp/Acme:ann?secret=JBSWY3DPEHPK3PXP&digits=8&period=60&algorithm=sha256 "
       "\u00a0",
       R"({"secret":"SGVsbG8h3q2+7w==","algorithm":"SHA256","digits":8,"period":60})", true},
      // Only the lower-case prefix makes a link.
      {"OTPAUTH://totp/x?secret=JBSWY3DPEHPK3PXP",
       "invalid TOTP configuration: secret is not valid base32", false},
      {" \u3000 ", "invalid TOTP configuration: secret is empty", false},
      {"", "invalid TOTP configuration: secret is empty", false},
      {"otpauth://totp/x?secret=JBSWY3DPEHPK3PXP&digits=9",
       "invalid TOTP configuration: digits must be between 6 and 8", false},
      {"otpauth://hotp/x?secret=JBSWY3DPEHPK3PXP",
       "invalid TOTP configuration: not an otpauth://totp URI", false},
      {"otpauth://totp/x", "invalid TOTP configuration: URI has no secret", false},
  };
  // Inline: answered even while the lock is held.
  auto guard = commands.app().lock_blocking();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    auto reply = commands.start("parse_totp", {{"input", c.input}});
    ASSERT_EQ(reply.wait_for(std::chrono::seconds(0)), std::future_status::ready);
    auto answer = reply.get();
    EXPECT_EQ(answer.has_value(), c.ok) << body_of(answer);
    EXPECT_EQ(body_of(answer), c.expected);
  }
}

}  // namespace
}  // namespace larkspire::testing
