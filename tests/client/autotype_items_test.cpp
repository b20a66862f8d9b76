#include <gtest/gtest.h>

#include "client/local_vaults.hpp"
#include "client/sample_items.hpp"
#include "larkspire/client/client.hpp"

namespace larkspire::client {
namespace {

using core::AutotypeKey;
using core::AutotypeStep;
using core::AutotypeText;
using testing::login_item;

class AutotypeItemsTest : public testing::LocalVaults {};

AutotypeStep text(const char* t) {
  return AutotypeText{core::SecretString(t)};
}

TEST_F(AutotypeItemsTest, CandidatesByPatternOrName) {
  const core::Uuid team = add_vault("Team");
  const core::Uuid home = add_vault("Home");
  add_item(team, login_item("GitHub"));
  add_item(home, login_item("git"));  // three characters: enough
  add_item(team, login_item("Gi"));
  add_item(team, login_item("  ab  "));  // trimmed below three
  add_item(team, login_item("Äöü"));     // three characters in six bytes
  add_item(team, login_item("Äö"));      // two characters in four bytes: too short
  add_item(team, login_item("Firefox", "ann", {"*Remote Desktop*", "Terminal"}));
  add_item(team, login_item("Console", "ann", {"   "}));  // a blank pattern matches nothing
  add_item(team, testing::note_item("GitHub notes"));
  add_item(team, testing::rdp_item("GitHub rdp", "a", "h"));
  add_raw_item(team, {1, 2, 3});

  struct Case {
    const char* title;
    std::vector<std::string> names;
  };
  const Case cases[] = {
      {"Sign in to GitHub - Mozilla Firefox", {"git", "GitHub"}},
      {"Git Bash", {"git"}},
      {"Gi ab", {}},
      {"ÄÖÜ Portal", {"Äöü"}},
      {"ÄÖ Portal", {}},
      {"Remote Desktop Connection", {"Firefox"}},
      {"Terminal - Console", {"Firefox"}},
      {"", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    auto candidates = client->autotype_candidates(c.title);
    ASSERT_TRUE(candidates) << candidates.error().debug();
    std::vector<std::string> names;
    for (const ItemSummary& entry : *candidates) {
      names.push_back(entry.name);
      EXPECT_EQ(entry.item_type, "login");
    }
    EXPECT_EQ(names, c.names);
  }
}

TEST_F(AutotypeItemsTest, Sequences) {
  const core::Uuid vault = add_vault("Team");
  core::TotpConfig totp{core::SecretBytes{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, {}, 6, 30};
  auto with = [&](std::optional<std::string> autotype, bool has_totp) {
    core::Item item = login_item("Site", "ann");
    auto& login = std::get<core::LoginData>(item.data);
    login.password = core::SecretString("s3cret");
    login.autotype = std::move(autotype);
    if (has_totp) login.totp = totp;
    return add_item(vault, item);
  };
  const std::vector<AutotypeStep> standard = {text("ann"), AutotypeKey::Tab, text("s3cret"),
                                              AutotypeKey::Enter};
  struct Case {
    const char* what;
    core::Uuid item;
    std::vector<AutotypeStep> steps;
  };
  const Case cases[] = {
      {"no template", with(std::nullopt, false), standard},
      {"empty template", with("", false), standard},
      {"blank template", with(" \t\u3000", false), standard},
      {"own template, untrimmed",
       with(" {PASSWORD}{ENTER}", true),
       {text(" s3cret"), AutotypeKey::Enter}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto steps = client->autotype_sequence(vault, c.item);
    ASSERT_TRUE(steps) << steps.error().debug();
    EXPECT_EQ(*steps, c.steps);
  }

  const core::Uuid with_code = with("{TOTP}", true);
  const std::uint64_t before = static_cast<std::uint64_t>(std::time(nullptr));
  auto steps = client->autotype_sequence(vault, with_code);
  const std::uint64_t after = static_cast<std::uint64_t>(std::time(nullptr));
  ASSERT_TRUE(steps) << steps.error().debug();
  ASSERT_EQ(steps->size(), 1u);
  const auto& typed = std::get<AutotypeText>((*steps)[0]).text;
  EXPECT_TRUE(typed == *core::totp_code_at(totp, before) ||
              typed == *core::totp_code_at(totp, after));
}

TEST_F(AutotypeItemsTest, SequenceFailures) {
  const core::Uuid vault = add_vault("Team");
  core::Item broken_totp = login_item("Broken totp");
  auto& broken = std::get<core::LoginData>(broken_totp.data);
  broken.totp = core::TotpConfig{{1, 2, 3}, {}, 6, 0};
  broken.autotype = "{USERNAME}";  // the code is computed even when the template does not use it
  core::Item asks_code = login_item("Asks code");
  std::get<core::LoginData>(asks_code.data).autotype = "{TOTP}";
  core::Item bad_template = login_item("Bad template");
  std::get<core::LoginData>(bad_template.data).autotype = "{NOPE}";

  struct Case {
    core::Uuid item_id;
    const char* text;
  };
  const Case cases[] = {
      {add_item(vault, testing::note_item("note")), "not found"},
      {add_item(vault, testing::rdp_item("rdp", "a", "h")), "not found"},
      {core::Uuid::new_v4(), "not found"},
      {add_raw_item(vault, {1, 2, 3}), "malformed data: sealed blob too short"},
      {add_item(vault, broken_totp), "invalid TOTP configuration: period must be positive"},
      {add_item(vault, asks_code),
       "invalid auto-type sequence: {TOTP} is used but the item has no one-time code"},
      {add_item(vault, bad_template), "invalid auto-type sequence: unknown placeholder {NOPE}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto steps = client->autotype_sequence(vault, c.item_id);
    ASSERT_FALSE(steps);
    EXPECT_EQ(steps.error().message(), c.text);
  }
}

}  // namespace
}  // namespace larkspire::client
