// The texts the dispatcher and the command frame answer themselves. Every case runs while the
// test holds the AppState lock: none of them may wait for it.

#include <gtest/gtest.h>

#include "client/temp_folder.hpp"
#include "desktop/support/command_harness.hpp"

namespace larkspire::testing {
namespace {

using nlohmann::json;

// A well-formed hyphenated UUID, so a case can pass the id check and have the next argument's
// failure reported instead.
constexpr const char* kId = "67e55044-10b1-426f-9247-bb680e5fe0c8";

// One dispatcher call and the exact error text it must answer; args is the JSON object handed to
// the command as its arguments.
struct TextCase {
  const char* command;
  json args;
  std::string expected;
};

// Builds the shared prefix of every argument failure, e.g. arg_text("email", "login", "invalid
// type: boolean `true`, expected a string") gives "invalid args `email` for command `login`:
// invalid type: boolean `true`, expected a string".
std::string arg_text(const std::string& key, const std::string& command,
                     const std::string& description) {
  return "invalid args `" + key + "` for command `" + command + "`: " + description;
}

// The missing-key description names the command and key a second time, so missing("vaultId",
// "get_item") gives "invalid args `vaultId` for command `get_item`: command get_item missing
// required key vaultId".
std::string missing(const std::string& key, const std::string& command) {
  return arg_text(key, command, "command " + command + " missing required key " + key);
}

// folder is declared before commands, so the temporary folder exists when the local client opens
// it and is removed only after the harness is destroyed.
class DispatcherTexts : public ::testing::Test {
 protected:
  TempFolder folder{"larkspire-desktop"};
  CommandHarness commands{local_client(folder.path().string())};
};

// The cases also pin the decoding order: get_item with a valid vaultId reports the missing itemId,
// delete_item with a bad baseRevision but no itemId reports itemId, and save_item with a null item
// and a string baseRevision reports item, so baseRevision is read last.
TEST_F(DispatcherTexts, ArgumentFailuresAnswerAtOnce) {
  const std::vector<TextCase> cases = {
      {"get_item", json::object(), missing("vaultId", "get_item")},
      {"get_item",
       {{"vaultId", nullptr}},
       arg_text("vaultId", "get_item", "invalid type: null, expected a formatted UUID string")},
      {"get_item",
       {{"vaultId", 5}},
       arg_text("vaultId", "get_item",
                "invalid type: integer `5`, expected a formatted UUID string")},
      {"delete_vault",
       {{"vaultId", json::array()}},
       arg_text("vaultId", "delete_vault",
                "invalid type: sequence, expected a formatted UUID string")},
      {"get_item",
       {{"vaultId", "abc"}},
       arg_text("vaultId", "get_item",
                "UUID parsing failed: invalid length: expected 36 characters, found 3")},
      // Only the hyphenated form is read: the plain, braced and URN forms are refused.
      {"get_item",
       {{"vaultId", "67e5504410b1426f9247bb680e5fe0c8"}},
       arg_text("vaultId", "get_item",
                "UUID parsing failed: invalid length: expected 36 characters, found 32")},
      {"get_item",
       {{"vaultId", "{67e55044-10b1-426f-9247-bb680e5fe0c8}"}},
       arg_text("vaultId", "get_item",
                "UUID parsing failed: invalid length: expected 36 characters, found 38")},
      {"get_item",
       {{"vaultId", "g7e55044-10b1-426f-9247-bb680e5fe0c8"}},
       arg_text("vaultId", "get_item",
                "UUID parsing failed: invalid character: expected [0-9a-fA-F], found `g` at 1")},
      {"get_item",
       {{"vaultId", "67e55044x10b1-426f-9247-bb680e5fe0c8"}},
       arg_text("vaultId", "get_item",
                "UUID parsing failed: invalid group separator: expected `-`, found `x` at 9")},
      {"get_item", {{"vaultId", kId}}, missing("itemId", "get_item")},
      {"totp", {{"itemId", kId}}, missing("vaultId", "totp")},
      {"remove_member",
       {{"vaultId", kId}, {"userId", "x"}},
       arg_text("userId", "remove_member",
                "UUID parsing failed: invalid length: expected 36 characters, found 1")},
      {"login",
       {{"server", "http://s"}, {"email", true}},
       arg_text("email", "login", "invalid type: boolean `true`, expected a string")},
      {"login",
       {{"server", nullptr}, {"email", "e"}},
       arg_text("server", "login", "invalid type: null, expected a string")},
      {"login", {{"server", "http://s"}, {"email", "e"}}, missing("password", "login")},
      {"register",
       {{"server", "s"}, {"email", "e"}, {"name", "n"}, {"password", "p"}, {"invite", 5}},
       arg_text("invite", "register", "invalid type: integer `5`, expected a string")},
      {"register",
       {{"server", "s"}, {"email", "e"}, {"password", "p"}},
       missing("name", "register")},
      {"create_vault",
       {{"name", json::object()}},
       arg_text("name", "create_vault", "invalid type: map, expected a string")},
      {"share_vault", {{"vaultId", kId}, {"email", "e"}}, missing("role", "share_vault")},
      {"share_vault",
       {{"vaultId", kId}, {"email", 1.5}, {"role", "reader"}},
       arg_text("email", "share_vault", "invalid type: floating point `1.5`, expected a string")},
      {"save_item",
       {{"vaultId", kId}, {"itemId", 5}},
       arg_text("itemId", "save_item",
                "invalid type: integer `5`, expected a formatted UUID string")},
      {"save_item",
       {{"vaultId", kId}, {"itemId", "nope"}},
       arg_text("itemId", "save_item",
                "UUID parsing failed: invalid length: expected 36 characters, found 4")},
      {"save_item", {{"vaultId", kId}}, missing("item", "save_item")},
      {"save_item",
       {{"vaultId", kId}, {"itemId", nullptr}, {"item", nullptr}},
       arg_text("item", "save_item", "invalid type: null, expected struct Item")},
      {"save_item",
       {{"vaultId", kId}, {"item", json::array()}},
       arg_text("item", "save_item", "invalid type: sequence, expected struct Item")},
      {"save_item",
       {{"vaultId", kId}, {"item", {{"type", "note"}}}},
       arg_text("item", "save_item", "missing field `name`")},
      {"save_item",
       {{"vaultId", kId}, {"item", {{"name", "n"}}}},
       arg_text("item", "save_item", "missing field `type`")},
      {"save_item",
       {{"vaultId", kId}, {"item", {{"name", "n"}, {"type", "card"}}}},
       arg_text("item", "save_item",
                "unknown variant `card`, expected one of `login`, `rdp`, `api_key`, `note`")},
      {"save_item",
       {{"vaultId", kId}, {"item", {{"name", "n"}, {"type", "login"}, {"username", "u"}}}},
       arg_text("item", "save_item", "missing field `password`")},
      // baseRevision: optional, a signed 64-bit integer, decoded after the item.
      {"save_item",
       {{"vaultId", kId}, {"item", {{"name", "n"}, {"type", "note"}}}, {"baseRevision", "3"}},
       arg_text("baseRevision", "save_item", "invalid type: string \"3\", expected i64")},
      {"save_item",
       {{"vaultId", kId}, {"item", {{"name", "n"}, {"type", "note"}}}, {"baseRevision", 2.5}},
       arg_text("baseRevision", "save_item", "invalid type: floating point `2.5`, expected i64")},
      {"save_item",
       {{"vaultId", kId},
        {"item", {{"name", "n"}, {"type", "note"}}},
        {"baseRevision", std::uint64_t{1} << 63}},
       arg_text("baseRevision", "save_item",
                "invalid value: integer `9223372036854775808`, expected i64")},
      {"save_item",
       {{"vaultId", kId}, {"item", {{"name", "n"}, {"type", "note"}}}, {"baseRevision", -1e19}},
       arg_text("baseRevision", "save_item",
                "invalid type: floating point `-10000000000000000000.0`, expected i64")},
      {"save_item",
       {{"vaultId", kId}, {"item", nullptr}, {"baseRevision", "3"}},
       arg_text("item", "save_item", "invalid type: null, expected struct Item")},
      {"delete_item",
       {{"vaultId", kId}, {"itemId", kId}, {"baseRevision", true}},
       arg_text("baseRevision", "delete_item", "invalid type: boolean `true`, expected i64")},
      {"delete_item", {{"vaultId", kId}, {"baseRevision", true}}, missing("itemId", "delete_item")},
      {"import_items", {{"vaultId", kId}}, missing("json", "import_items")},
      {"import_items",
       {{"vaultId", kId}, {"json", json::array()}},
       arg_text("json", "import_items", "invalid type: sequence, expected a string")},
      {"parse_totp", json::object(), missing("input", "parse_totp")},
      {"parse_totp",
       {{"input", 7}},
       arg_text("input", "parse_totp", "invalid type: integer `7`, expected a string")},
  };
  // The lock is held across every case until the test ends; a command that waited for it would
  // leave its reply unanswered and wait_reply would run out, so each text must come from the
  // dispatcher or frame before the lock is taken.
  auto guard = commands.app().lock_blocking();
  for (const TextCase& c : cases) {
    SCOPED_TRACE(std::string(c.command) + " " + c.args.dump());
    // start hands back the pending reply without waiting, so the bounded wait below decides
    // whether the answer arrived.
    auto reply = commands.start(c.command, c.args);
    EXPECT_EQ(error_text(wait_reply(reply, 10)), c.expected);
  }
}

// With no client the harness has no AppState, and each task command answers the state text even
// though a vaultId of 5 would otherwise fail as an invalid type; the platform command is answered
// inline and still returns the platform name.
TEST(DispatcherState, MissingAppStateIsReportedBeforeTheArguments) {
  CommandHarness commands(nullptr);
  // status takes no vaultId, so for it the extra key is simply present; the state text is the same
  // for every name.
  for (const char* name : {"status", "get_item", "save_item", "import_items", "create_invite"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(error_text(commands.call(name, {{"vaultId", 5}})),
              std::string("state not managed for field `state` on command `") + name +
                  "`. You must call `.manage()` before using this command");
  }
  // The inline commands need no state.
  EXPECT_EQ(ok_value(commands.call("platform")), kPlatformName);
}

}  // namespace
}  // namespace larkspire::testing
