/*
 * Tests the client's item reads against a store seeded directly by LocalVaults, with no server
 * involved. Each test adds sealed vaults and items, then calls load_item or item_totp and checks
 * either the opened ItemDetail or the exact error message. One test clears the session after
 * seeding, so it fixes which failure wins when a row is missing and the vault is locked at the
 * same time. One-time codes are checked against core::totp_code_at at times taken just before and
 * after the call.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "client/local_vaults.hpp"
#include "client/sample_items.hpp"
#include "larkspire/client/client.hpp"

namespace larkspire::client {
namespace {

using testing::login_item;
using testing::note_item;

class ItemReadsTest : public testing::LocalVaults {};

// Current Unix time in whole seconds, taken on both sides of the item_totp call so the expected
// code can be computed for the same instants.
std::uint64_t unix_now() {
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::seconds>(
                                        std::chrono::system_clock::now().time_since_epoch())
                                        .count());
}

TEST_F(ItemReadsTest, OpensItemsOfEveryKindWithTheirRevision) {
  const core::Uuid vault = add_vault("Team");
  // Starting at -2 and stepping by 7 gives -2, 5, 12 and so on. Each item therefore has its own
  // revision, including a negative one, which shows that load_item returns the stored revision as
  // it is.
  std::int64_t revision = -2;
  for (const core::Item& item : testing::full_items_of_every_kind()) {
    SCOPED_TRACE(item.name);
    const core::Uuid id = add_item(vault, item, revision);
    auto detail = client->load_item(vault, id);
    ASSERT_TRUE(detail) << detail.error().debug();
    EXPECT_EQ(*detail, (ItemDetail{id, vault, revision, item}));
    revision += 7;
  }
}

// A missing row is "not found" also while locked; only an existing one needs the session.
TEST_F(ItemReadsTest, NotFoundComesBeforeLocked) {
  const core::Uuid vault = add_vault("Team");
  const core::Uuid item = add_item(vault, note_item("n"));
  client->clear_session();
  struct Case {
    const char* what;
    core::Uuid vault_id, item_id;
    const char* text;
  };
  // The first two cases each swap one id for a fresh random uuid that no stored row has. item_totp
  // must report in the same order as load_item.
  const Case cases[] = {
      {"no vault row", core::Uuid::new_v4(), item, "not found"},
      {"no item row", vault, core::Uuid::new_v4(), "not found"},
      {"both rows", vault, item, "the vault is locked"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto detail = client->load_item(c.vault_id, c.item_id);
    ASSERT_FALSE(detail);
    EXPECT_EQ(detail.error().message(), c.text);
    auto code = client->item_totp(c.vault_id, c.item_id);
    ASSERT_FALSE(code);
    EXPECT_EQ(code.error().message(), c.text);
  }
}

TEST_F(ItemReadsTest, OneTimeCodeOfALogin) {
  const core::Uuid vault = add_vault("Team");
  core::Item login = login_item("GitHub");
  // The secret is ten ASCII digit bytes, with SHA1, 8 digits and a 30-second period. The size and
  // remaining checks below follow from those 8 digits and that period.
  core::TotpConfig config{core::SecretBytes{'1', '2', '3', '4', '5', '6', '7', '8', '9', '0'},
                          core::TotpAlgorithm::SHA1, 8, 30};
  std::get<core::LoginData>(login.data).totp = config;
  const core::Uuid id = add_item(vault, login);

  const std::uint64_t before = unix_now();
  auto code = client->item_totp(vault, id);
  const std::uint64_t after = unix_now();
  ASSERT_TRUE(code) << code.error().debug();
  // The call may straddle a period boundary; the code is one of the two then.
  EXPECT_TRUE(code->code == *core::totp_code_at(config, before) ||
              code->code == *core::totp_code_at(config, after))
      << code->code;
  EXPECT_EQ(code->code.size(), 8u);
  EXPECT_GE(code->remaining, 1u);
  EXPECT_LE(code->remaining, 30u);
}

TEST_F(ItemReadsTest, OneTimeCodeFailures) {
  const core::Uuid vault = add_vault("Team");
  core::Item broken = login_item("Broken");
  // Four digits is outside the 6 to 8 that item_totp accepts, so this case fails at the
  // configuration check rather than as a missing code. The empty braces leave the algorithm
  // value-initialised.
  std::get<core::LoginData>(broken.data).totp = core::TotpConfig{{1, 2, 3}, {}, 4, 30};
  struct Case {
    core::Item item;
    const char* text;
  };
  // An item with no TOTP reports "not found", the same text as a missing row. This holds for a
  // kind without a TOTP field and for a login whose totp is unset.
  const Case cases[] = {
      {note_item("a note"), "not found"},
      {testing::api_key_item("a key", std::nullopt), "not found"},
      {login_item("no totp"), "not found"},
      {broken, "invalid TOTP configuration: digits must be between 6 and 8"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item.name);
    auto code = client->item_totp(vault, add_item(vault, c.item));
    ASSERT_FALSE(code);
    EXPECT_EQ(code.error().message(), c.text);
  }
}

}  // namespace
}  // namespace larkspire::client
