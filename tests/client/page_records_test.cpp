#include "larkspire/client/page_records.hpp"

#include <gtest/gtest.h>

namespace larkspire::client {
namespace {

const core::Uuid kVault = core::parse_uuid("0a0a0a0a-0000-4000-8000-00000000000a").value();
const core::Uuid kItem = core::parse_uuid("11111111-1111-4111-8111-111111111111").value();

TEST(PageRecords, CompactFormsInDeclarationOrder) {
  EXPECT_EQ(session_status_json({}),
            R"({"unlocked":false,"online":false,"is_admin":false,"server":null,"email":null,)"
            R"("name":null})");
  EXPECT_EQ(session_status_json({true, true, true, "http://s", "a@b", "Ann \"A\""}),
            R"({"unlocked":true,"online":true,"is_admin":true,"server":"http://s",)"
            R"("email":"a@b","name":"Ann \"A\""})");

  ItemSummary summary{kItem, kVault, "Mail", "login", "ann", {"work"}, {"https://m"}};
  EXPECT_EQ(item_summaries_json({summary, summary}).size(),
            2 * item_summary_json(summary).size() + 3);
  EXPECT_EQ(item_summary_json(summary),
            R"({"id":"11111111-1111-4111-8111-111111111111",)"
            R"("vault_id":"0a0a0a0a-0000-4000-8000-00000000000a","name":"Mail",)"
            R"("item_type":"login","subtitle":"ann","tags":["work"],"urls":["https://m"]})");
  EXPECT_EQ(vault_summaries_json({}), "[]");
  EXPECT_EQ(vault_summaries_json({{kVault, "Team", "owner"}}),
            R"([{"id":"0a0a0a0a-0000-4000-8000-00000000000a","name":"Team","role":"owner"}])");
  // Only a vault whose key does not open says so.
  EXPECT_EQ(vault_summary_json({kVault, "(unreadable vault)", "editor", false}),
            R"json({"id":"0a0a0a0a-0000-4000-8000-00000000000a","name":"(unreadable vault)",)json"
            R"("role":"editor","readable":false})");

  ItemDetail detail{kItem, kVault, -3, core::Item{"N", {}, {}, {}, core::NoteData{}}};
  EXPECT_EQ(std::string(item_detail_json(detail)),
            R"({"id":"11111111-1111-4111-8111-111111111111",)"
            R"("vault_id":"0a0a0a0a-0000-4000-8000-00000000000a","revision":-3,)"
            R"("item":{"name":"N","type":"note"}})");

  ApiMember member{kItem, "a@b", "Ann", "editor", std::vector<std::uint8_t>(32, 1)};
  EXPECT_EQ(members_json({member}),
            R"([{"user_id":"11111111-1111-4111-8111-111111111111","email":"a@b","name":"Ann",)"
            R"("role":"editor"}])");
}

}  // namespace
}  // namespace larkspire::client
