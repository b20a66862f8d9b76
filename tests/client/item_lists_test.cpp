#include "item_lists.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "client/local_vaults.hpp"
#include "client/sample_items.hpp"
#include "larkspire/client/client.hpp"

namespace larkspire::client {
namespace {

using testing::api_key_item;
using testing::login_item;
using testing::note_item;
using testing::rdp_item;

class ItemListsTest : public testing::LocalVaults {};

std::vector<std::string> names_of(const std::vector<ItemSummary>& list) {
  std::vector<std::string> names;
  for (const ItemSummary& entry : list) names.push_back(entry.name);
  return names;
}

TEST_F(ItemListsTest, SummariesByKind) {
  const core::Uuid vault = add_vault("Team");
  core::Item login = login_item("a login", "ann");
  std::get<core::LoginData>(login.data).urls = {"https://b.example", "https://a.example"};
  login.tags = {"z", "a"};
  core::Item note = note_item("h note");
  note.tags = {"t"};

  struct Case {
    core::Item item;
    std::string item_type;
    std::string subtitle;
    std::vector<std::string> tags;
    std::vector<std::string> urls;
  };
  std::vector<Case> cases;
  cases.push_back({login, "login", "ann", {"z", "a"}, {"https://b.example", "https://a.example"}});
  cases.push_back(
      {rdp_item("b rdp", "admin", "host.example"), "rdp", "admin@host.example", {}, {}});
  cases.push_back({rdp_item("c rdp", "", "host.example"), "rdp", "@host.example", {}, {}});
  cases.push_back({rdp_item("d rdp", "admin", ""), "rdp", "admin@", {}, {}});
  cases.push_back(
      {api_key_item("e key", "https://api.example"), "api_key", "https://api.example", {}, {}});
  cases.push_back({api_key_item("f key", std::nullopt), "api_key", "", {}, {}});
  cases.push_back({note, "note", "", {"t"}, {}});

  std::vector<ItemSummary> expected;
  for (const Case& c : cases) {
    const core::Uuid id = add_item(vault, c.item);
    expected.push_back({id, vault, c.item.name, c.item_type, c.subtitle, c.tags, c.urls});
  }
  auto list = client->list_item_summaries(std::nullopt);
  ASSERT_TRUE(list) << list.error().debug();
  EXPECT_EQ(*list, expected);
}

TEST_F(ItemListsTest, NameOrderIgnoresCaseAndKeepsStoreOrderForEqualNames) {
  const core::Uuid vault = add_vault("Team");
  for (const char* name :
       {"beta", "Alpha", "zeta", "alpha", "Élan", "ALPHA", "Beta2", "élan", "a"}) {
    add_item(vault, note_item(name));
  }
  auto rows = client->store().list_items(std::nullopt);
  ASSERT_TRUE(rows);
  // Equal names keep the order in which the store returns their rows.
  auto store_order = [&](std::vector<std::string> equal) {
    std::vector<std::string> ordered;
    for (const ItemRow& row : *rows) {
      auto detail = client->load_item(row.vault_id, row.id);
      if (std::find(equal.begin(), equal.end(), detail->item.name) != equal.end()) {
        ordered.push_back(detail->item.name);
      }
    }
    return ordered;
  };
  std::vector<std::string> expected = {"a"};
  for (auto& name : store_order({"Alpha", "alpha", "ALPHA"})) expected.push_back(name);
  expected.insert(expected.end(), {"beta", "Beta2", "zeta"});
  // "é" is 0xC3 0xA9 in UTF-8: after every ASCII letter.
  for (auto& name : store_order({"Élan", "élan"})) expected.push_back(name);

  auto list = client->list_item_summaries(std::nullopt);
  ASSERT_TRUE(list) << list.error().debug();
  EXPECT_EQ(names_of(*list), expected);
}

TEST(ByNameCi, ComparesFullyLowerCasedBytes) {
  struct Case {
    const char* a;
    const char* b;
    bool before;
  };
  const Case cases[] = {
      {"apple", "Banana", true}, {"Banana", "apple", false},
      {"ab", "abc", true},       {"abc", "AB", false},
      {"Same", "sAME", false},   {"sAME", "Same", false},
      {"z", "é", true},          {"é", "Z", false},
      {"Éa", "éb", true},        {"ΟΔΟΣ", "οδος", false},
      {"οδος", "ΟΔΟΣ", false},   {"i", "İ", true},
      {"ǅ", "ǆ", false},         {"", "a", true},
      {"a", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " < " + c.b);
    EXPECT_EQ(by_name_ci(c.a, c.b), c.before);
  }
}

TEST_F(ItemListsTest, UnreadableItemsAreListedAsSuch) {
  const core::Uuid vault = add_vault("Team");
  const core::Uuid other = add_vault("Other");
  add_item(vault, note_item("~ last"));
  core::Item sealed_elsewhere = login_item("Sealed elsewhere");
  const core::Uuid garbage = add_raw_item(vault, {1, 2, 3});
  // Sealed for the other vault: the key and the bound ids do not fit.
  auto sealed =
      core::encrypt_item(core::random_key(), vault, core::Uuid::new_v4(), sealed_elsewhere);
  const core::Uuid foreign = add_raw_item(other, *sealed);

  auto list = client->list_item_summaries(std::nullopt);
  ASSERT_TRUE(list) << list.error().debug();
  ASSERT_EQ(list->size(), 3u);
  std::vector<ItemSummary> unreadable(list->begin(), list->begin() + 2);
  std::sort(unreadable.begin(), unreadable.end(),
            [](const ItemSummary& a, const ItemSummary& b) { return a.id < b.id; });
  std::vector<ItemSummary> expected = {
      {garbage, vault, "(unreadable item)", "unreadable", "", {}, {}},
      {foreign, other, "(unreadable item)", "unreadable", "", {}, {}}};
  std::sort(expected.begin(), expected.end(),
            [](const ItemSummary& a, const ItemSummary& b) { return a.id < b.id; });
  EXPECT_EQ(unreadable, expected);
  EXPECT_EQ((*list)[2].name, "~ last");

  struct Case {
    core::Uuid vault_id, item_id;
    const char* text;
  };
  for (const Case& c : {Case{vault, garbage, "malformed data: sealed blob too short"},
                        Case{other, foreign, "decryption failed"}}) {
    auto opened = client->load_item(c.vault_id, c.item_id);
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error().message(), c.text);
  }
}

TEST_F(ItemListsTest, OneVaultAsked) {
  const core::Uuid team = add_vault("Team");
  const core::Uuid home = add_vault("Home");
  add_item(team, note_item("team note"));
  add_item(home, note_item("home note"));
  auto list = client->list_item_summaries(home);
  ASSERT_TRUE(list) << list.error().debug();
  EXPECT_EQ(names_of(*list), std::vector<std::string>{"home note"});
}

TEST_F(ItemListsTest, ItemsOfAVaultNotStoredAreInNoList) {
  const core::Uuid team = add_vault("Team");
  add_item(team, login_item("GitHub"));
  add_raw_item(core::Uuid::new_v4(), {1, 2, 3});
  auto list = client->list_item_summaries(std::nullopt);
  ASSERT_TRUE(list) << list.error().debug();
  EXPECT_EQ(names_of(*list), std::vector<std::string>{"GitHub"});
  auto candidates = client->autotype_candidates("GitHub");
  ASSERT_TRUE(candidates) << candidates.error().debug();
  EXPECT_EQ(names_of(*candidates), std::vector<std::string>{"GitHub"});
}

TEST_F(ItemListsTest, VaultSummariesSortedWithTheirRoles) {
  const core::Uuid b = add_vault("beta", "reader");
  const core::Uuid a = add_vault("Alpha", "owner");
  const core::Uuid c = add_vault("Ωmega", "editor");
  auto list = client->list_vault_summaries();
  ASSERT_TRUE(list) << list.error().debug();
  EXPECT_EQ(*list, (std::vector<VaultSummary>{
                       {a, "Alpha", "owner"}, {b, "beta", "reader"}, {c, "Ωmega", "editor"}}));
}

// One damaged vault (a member can store such a key or name). It is listed by its role as
// unreadable, never the lists as a whole. A key that does not open makes its items unreadable
// entries, which auto-type leaves out; a name alone that does not open leaves its items as they
// are.
struct Damage {
  const char* name;
  void (*edit)(VaultRow&);
  const char* text;  // what needs the key fails with, when the key is damaged
  bool key_damaged;
};

class DamagedVaultTest : public testing::LocalVaults,
                         public ::testing::WithParamInterface<Damage> {};

TEST_P(DamagedVaultTest, OnlyTheDamagedVaultIsUnreadable) {
  const Damage& damage = GetParam();
  const core::Uuid good = add_vault("Good");
  const core::Uuid bad = add_vault("Bad", "editor");
  const core::Uuid github = add_item(good, login_item("GitHub"));
  const core::Uuid in_bad = add_item(bad, login_item("GitHub"));
  edit_vault(bad, damage.edit);

  auto vaults = client->list_vault_summaries();
  auto items = client->list_item_summaries(std::nullopt);
  auto one_vault = client->list_item_summaries(good);
  auto candidates = client->autotype_candidates("GitHub");
  ASSERT_TRUE(items) << items.error().debug();
  ASSERT_TRUE(one_vault) << one_vault.error().debug();
  ASSERT_TRUE(candidates) << candidates.error().debug();
  const ItemSummary good_entry{github, good, "GitHub", "login", "ann", {}, {}};
  EXPECT_EQ(*one_vault, std::vector<ItemSummary>{good_entry});
  ASSERT_TRUE(vaults) << vaults.error().debug();
  EXPECT_EQ(*vaults, (std::vector<VaultSummary>{{bad, "(unreadable vault)", "editor", false},
                                                {good, "Good", "owner", true}}));
  if (damage.key_damaged) {
    EXPECT_EQ(*items,
              (std::vector<ItemSummary>{
                  {in_bad, bad, "(unreadable item)", "unreadable", "", {}, {}}, good_entry}));
    EXPECT_EQ(*candidates, std::vector<ItemSummary>{good_entry});
  } else {
    const ItemSummary bad_entry{in_bad, bad, "GitHub", "login", "ann", {}, {}};
    EXPECT_EQ(items->size(), 2u);
    EXPECT_NE(std::find(items->begin(), items->end(), bad_entry), items->end());
    EXPECT_EQ(candidates->size(), 2u);
    EXPECT_TRUE(client->load_item(bad, in_bad));
  }

  if (!damage.key_damaged) return;
  // What needs the key still fails with the core text.
  auto opened = client->load_item(bad, in_bad);
  auto saved = client->save_item(bad, in_bad, login_item("GitHub"));
  ASSERT_FALSE(opened);
  ASSERT_FALSE(saved);
  EXPECT_EQ(opened.error().message(), damage.text);
  EXPECT_EQ(saved.error().message(), damage.text);
}

INSTANTIATE_TEST_SUITE_P(
    Damages, DamagedVaultTest,
    ::testing::Values(Damage{"WrappedKey", [](VaultRow& row) { row.wrapped_key.back() ^= 1; },
                             "decryption failed", true},
                      Damage{"ShortWrappedKey", [](VaultRow& row) { row.wrapped_key.resize(10); },
                             "malformed data: wrapped key too short", true},
                      Damage{"Meta", [](VaultRow& row) { row.meta.back() ^= 1; }, "", false},
                      Damage{"ShortMeta", [](VaultRow& row) { row.meta.resize(3); }, "", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ItemListsTest, ListsNeedTheSession) {
  add_vault("Team");
  client->clear_session();
  auto items = client->list_item_summaries(std::nullopt);
  auto vaults = client->list_vault_summaries();
  auto candidates = client->autotype_candidates("x");
  ASSERT_FALSE(items);
  ASSERT_FALSE(vaults);
  ASSERT_FALSE(candidates);
  for (const ClientError* error : {&items.error(), &vaults.error(), &candidates.error()}) {
    EXPECT_EQ(error->message(), "the vault is locked");
  }
}

}  // namespace
}  // namespace larkspire::client
