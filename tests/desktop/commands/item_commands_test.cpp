// Item lists, reads, saves, deletes, one-time codes and imports against the fake account server.

#include <gtest/gtest.h>

#include <limits>

#include "desktop/support/commands_fixture.hpp"
#include "larkspire/core/random.hpp"

namespace larkspire::testing {
namespace {

using nlohmann::json;

// Each test starts with one account, ann, owning the vault named Team, whose client is handed to
// the command harness and synced once before any item command runs.
class ItemCommands : public CommandsFixture {
 protected:
  void SetUp() override {
    CommandsFixture::SetUp();
    // The member is kept behind a pointer because its client is moved into the harness below;
    // ann->client is not used afterwards.
    ann = std::make_unique<TestMember>(add_account("ann@example.com"));
    team = add_vault({{ann.get(), "owner"}}, "Team");
    // The lower-case string form of the vault id; answers are compared against it even when a call
    // passed upper(vault).
    vault = team.id.to_string();
    commands = std::make_unique<CommandHarness>(std::move(ann->client));
    // The first sync loads the vault into the local state, which item commands need before they
    // can find it.
    ASSERT_TRUE(ok_value(commands->call("sync")).is_null());
  }

  // A null item_id asks for a new item; the value returned is the command's answer, the saved
  // item's id on success.
  json save(const json& item, json item_id = nullptr) {
    return ok_value(
        commands->call("save_item", {{"vaultId", vault}, {"itemId", item_id}, {"item", item}}));
  }
  // Returns the raw reply so a test can check either ok_value or error_text.
  desktop::CommandReply get(const std::string& item_id) {
    return commands->call("get_item", {{"vaultId", vault}, {"itemId", item_id}});
  }

  std::unique_ptr<TestMember> ann;
  TestVault team;
  std::string vault;
  std::unique_ptr<CommandHarness> commands;
};

// Each pair is an item and the subtitle its list summary shows: a login's username, an RDP item's
// user@host, an API key's URL, and nothing for a note.
TEST_F(ItemCommands, ItemsOfEveryKindRoundTrip) {
  const std::vector<std::pair<json, std::string>> kinds = {
      {login_item("Mail", "ann"), "ann"},
      {rdp_item("Desk"), "admin@desk.example.com"},
      {api_key_item("Billing API"), "https://api"},
      {note_item("alarm code"), ""},
  };
  std::map<std::string, std::string> ids;
  for (const auto& [item, subtitle] : kinds) {
    SCOPED_TRACE(item.dump());
    // No itemId member at all: a new item, as with null.
    const json id =
        ok_value(commands->call("save_item", {{"vaultId", upper(vault)}, {"item", item}}));
    ASSERT_TRUE(id.is_string());
    ids[item["name"]] = id;
    const json detail = ok_value(get(upper(id.get<std::string>())));
    // A first save yields revision 1 and the stored item reads back equal to what was sent.
    EXPECT_EQ(detail, (json{{"id", id}, {"vault_id", vault}, {"revision", 1}, {"item", item}}));
  }
  // Members in declaration order, empty and absent ones left out.
  EXPECT_EQ(body_of(get(ids["alarm code"])),
            R"({"id":")" + ids["alarm code"] + R"(","vault_id":")" + vault +
                R"(","revision":1,"item":{"name":"alarm code","notes":"remember","type":"note"}})");

  const json listed = ok_value(commands->call("list_items"));
  ASSERT_EQ(listed.size(), 4u);
  std::vector<std::string> names;
  for (const json& summary : listed) names.push_back(summary["name"]);
  // The order is by name ignoring case: "alarm code" comes before "Billing API" although 'B' sorts
  // before 'a' by byte value.
  EXPECT_EQ(names, (std::vector<std::string>{"alarm code", "Billing API", "Desk", "Mail"}));
  for (const auto& [item, subtitle] : kinds) {
    for (const json& summary : listed) {
      if (summary["name"] != item["name"]) continue;
      EXPECT_EQ(summary["subtitle"], subtitle);
      EXPECT_EQ(summary["item_type"], item["type"]);
      EXPECT_EQ(summary["vault_id"], vault);
    }
  }
}

TEST_F(ItemCommands, SavingUnderAnIdAndConflicts) {
  const std::string id = core::Uuid::new_v4().to_string();
  // An id without a stored row is written with base revision 0; the answer is in lower case.
  EXPECT_EQ(save(note_item("v1"), upper(id)), id);
  EXPECT_EQ(save(note_item("v2"), id), id);
  // The first save made revision 1 and the second, with no conflict, made revision 2.
  EXPECT_EQ(ok_value(get(id))["revision"], 2);

  // Someone else writes meanwhile: the write is refused, and the latest version loaded.
  put_item(team, as_item(note_item("theirs")), core::parse_uuid(id).value());
  const std::string conflict =
      "this was changed elsewhere; the latest version has been loaded, try again";
  EXPECT_EQ(error_text(commands->call(
                "save_item", {{"vaultId", vault}, {"itemId", id}, {"item", note_item("mine")}})),
            conflict);
  EXPECT_EQ(ok_value(get(id))["item"]["name"], "theirs");

  put_item(team, as_item(note_item("again")), core::parse_uuid(id).value());
  // The delete is refused the same way, and because that refusal reloaded the latest revision, the
  // repeated delete below succeeds.
  EXPECT_EQ(error_text(commands->call("delete_item", {{"vaultId", vault}, {"itemId", id}})),
            conflict);
  EXPECT_TRUE(
      ok_value(commands->call("delete_item", {{"vaultId", upper(vault)}, {"itemId", upper(id)}}))
          .is_null());
  EXPECT_EQ(error_text(get(id)), "not found");
}

// A base revision the page gives goes to the server as it is, over the whole signed 64-bit range;
// the server refuses each that is not the item's revision.
TEST_F(ItemCommands, BaseRevisionsOfTheWholeSigned64BitRangeAreSent) {
  const std::string id = save(note_item("v1")).get<std::string>();
  const std::string path = "/v1/vaults/" + vault + "/items/" + id;
  const std::string conflict =
      "this was changed elsewhere; the latest version has been loaded, try again";
  // The item is at revision 1, so every base here, -5, 0, the minimum and the maximum, is refused,
  // and the server must see each one unchanged rather than clamped.
  for (std::int64_t base :
       {std::int64_t{-5}, std::int64_t{0}, std::numeric_limits<std::int64_t>::min(),
        std::numeric_limits<std::int64_t>::max()}) {
    SCOPED_TRACE(base);
    // Requests are cleared per base so only this iteration's save and delete are collected; the
    // path filter drops requests to any other path.
    server.clear_requests();
    const json ids{{"vaultId", vault}, {"itemId", id}, {"baseRevision", base}};
    json save_args = ids;
    save_args["item"] = note_item("mine");
    EXPECT_EQ(error_text(commands->call("save_item", save_args)), conflict);
    EXPECT_EQ(error_text(commands->call("delete_item", ids)), conflict);
    std::vector<std::string> sent;
    for (const auto& request : server.requests()) {
      if (request.path != path) continue;
      // PUT carries the base in its JSON body and DELETE in its query, so the minimum appears as
      // "PUT -9223372036854775808" and "DELETE base_revision=-9223372036854775808".
      sent.push_back(request.method + " " +
                     (request.method == "PUT"
                          ? json::parse(std::string(request.body))["base_revision"].dump()
                          : request.query));
    }
    EXPECT_EQ(sent, (std::vector<std::string>{"PUT " + std::to_string(base),
                                              "DELETE base_revision=" + std::to_string(base)}));
  }
  // Neither refused write changed the item.
  EXPECT_EQ(ok_value(get(id))["item"]["name"], "v1");
}

// After locking, an unknown item id answers "not found" for get, totp and delete, while a stored
// id answers "the vault is locked": the row lookup runs first. A save into an unknown vault is
// likewise "not found", and the empty request list shows none of these calls reached the server.
TEST_F(ItemCommands, MissingRowsComeBeforeTheSession) {
  const std::string stored = save(note_item("n")).get<std::string>();
  const std::string unknown = core::Uuid::new_v4().to_string();
  ASSERT_TRUE(ok_value(commands->call("lock")).is_null());
  server.clear_requests();
  const json ids = {{"vaultId", vault}, {"itemId", unknown}};
  for (const char* name : {"get_item", "totp", "delete_item"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(error_text(commands->call(name, ids)), "not found");
  }
  EXPECT_EQ(error_text(commands->call("get_item", {{"vaultId", vault}, {"itemId", stored}})),
            "the vault is locked");
  EXPECT_EQ(error_text(commands->call("list_items")), "the vault is locked");
  EXPECT_EQ(error_text(commands->call("save_item", {{"vaultId", vault}, {"item", note_item("x")}})),
            "the vault is locked");
  EXPECT_EQ(
      error_text(commands->call("save_item", {{"vaultId", unknown}, {"item", note_item("x")}})),
      "not found");
  EXPECT_TRUE(server.requests().empty());
}

// The item from totp_login_item yields an 8-digit code with between 1 and 30 seconds remaining.
TEST_F(ItemCommands, OneTimeCodes) {
  const std::string with_code = save(totp_login_item("Bank")).get<std::string>();
  const json code = ok_value(commands->call("totp", {{"vaultId", vault}, {"itemId", with_code}}));
  ASSERT_TRUE(code.is_object());
  EXPECT_EQ(code["code"].get<std::string>().size(), 8u);
  EXPECT_GE(code["remaining"].get<int>(), 1);
  EXPECT_LE(code["remaining"].get<int>(), 30);
  EXPECT_EQ(code.begin().key(), "code");  // answer order kept: code, remaining

  // Items of every kind without a one-time code answer "not found" rather than a separate text.
  for (const json& item :
       {login_item("plain", "u"), note_item("n"), rdp_item("r"), api_key_item("a")}) {
    SCOPED_TRACE(item.dump());
    const std::string id = save(item).get<std::string>();
    EXPECT_EQ(error_text(commands->call("totp", {{"vaultId", vault}, {"itemId", id}})),
              "not found");
  }
}

// The item is sealed with a fresh random key, not the vault's, and put straight on the server;
// after a sync it is listed under placeholder fields, while reads and codes answer "decryption
// failed".
TEST_F(ItemCommands, UnreadableItemsAreListedButDoNotOpen) {
  // Sealed with a key that is not the vault's.
  const core::Uuid id = core::Uuid::new_v4();
  const core::Key32 other = core::random_key();
  auto blob = core::encrypt_item(other, team.id, id, as_item(note_item("x")));
  ASSERT_TRUE(blob);
  ASSERT_TRUE(server.put_item(vault, id.to_string(), *blob));
  ASSERT_TRUE(ok_value(commands->call("sync")).is_null());

  EXPECT_EQ(ok_value(commands->call("list_items")), (json{{{"id", id.to_string()},
                                                           {"vault_id", vault},
                                                           {"name", "(unreadable item)"},
                                                           {"item_type", "unreadable"},
                                                           {"subtitle", ""},
                                                           {"tags", json::array()},
                                                           {"urls", json::array()}}}));
  for (const char* name : {"get_item", "totp"}) {
    EXPECT_EQ(error_text(commands->call(name, {{"vaultId", vault}, {"itemId", id.to_string()}})),
              "decryption failed");
  }
}

// Each malformed document is refused while the vault is locked, so it is checked before any
// session is needed. A string format other than the known one is refused even with no items list,
// a non-string format is passed over so the missing list is reported, and the item number is
// counted from 1, making the third element "item 3".
TEST_F(ItemCommands, RefusedImportDocumentsNeedNoSession) {
  ASSERT_TRUE(ok_value(commands->call("lock")).is_null());
  server.clear_requests();
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"[1", "cannot import: not valid JSON (EOF while parsing a list at line 1 column 2)"},
      {R"({"format":"other","items":[]})", "cannot import: unknown format"},
      {R"({"format":"other"})", "cannot import: unknown format"},
      {R"({"format":1})", "cannot import: no \"items\" list"},
      {R"({"items":null})", "cannot import: \"items\" is not a list"},
      {"5", "cannot import: expected a list of items"},
      {R"([{"name":"a","type":"note"},{"name":"b","type":"note"},3])",
       "cannot import: item 3: invalid type: integer `3`, expected struct Item"},
  };
  for (const auto& [document, text] : cases) {
    SCOPED_TRACE(document);
    EXPECT_EQ(error_text(commands->call("import_items", {{"vaultId", vault}, {"json", document}})),
              text);
  }
  // A valid empty list passes the document checks and only then meets the lock.
  EXPECT_EQ(error_text(commands->call("import_items", {{"vaultId", vault}, {"json", "[]"}})),
            "the vault is locked");
  EXPECT_TRUE(server.requests().empty());
}

// The stored login is "Mail" for "Ann". " mail " with "ANN" is skipped as a copy of it, and
// "shopping\t" as a copy of "Shopping" earlier in the same document, so names are compared
// ignoring case and surrounding whitespace in these cases. Skipped names are reported as given;
// Shopping and Desk are imported, which makes three items in the list.
TEST_F(ItemCommands, ImportsSkipDuplicates) {
  save(login_item("Mail", "Ann"));
  const json document = {{"format", 7},  // not a text: ignored
                         {"items",
                          {login_item(" mail ", "ANN"), note_item("Shopping"),
                           note_item("shopping\t"), rdp_item("Desk")}}};
  EXPECT_EQ(
      ok_value(commands->call("import_items", {{"vaultId", vault}, {"json", document.dump()}})),
      (json{{"imported", 2}, {"skipped", {" mail ", "shopping\t"}}}));
  EXPECT_EQ(ok_value(commands->call("list_items")).size(), 3u);
  // An empty list imports nothing and skips nothing.
  EXPECT_EQ(ok_value(commands->call("import_items", {{"vaultId", vault}, {"json", "[]"}})),
            (json{{"imported", 0}, {"skipped", json::array()}}));
}

}  // namespace
}  // namespace larkspire::testing
