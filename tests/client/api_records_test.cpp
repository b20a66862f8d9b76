#include "larkspire/client/api_records.hpp"

#include <gtest/gtest.h>

namespace larkspire::client {
namespace {

using nlohmann::json;

constexpr const char* kId = "67e55044-10b1-426f-9247-bb680e5fe0c8";

json vault() {
  return {{"id", kId},       {"meta", "AQID"},        {"key_version", 1},
          {"role", "owner"}, {"wrapped_key", "BAU="}, {"extra", {1, 2}}};
}

json with(json value, const std::string& name, json member) {
  value[name] = std::move(member);
  return value;
}

json without(json value, const std::string& name) {
  value.erase(name);
  return value;
}

TEST(ApiVault, ReadsAndRejects) {
  auto read = ApiVault::from_json(vault());
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(read->id.to_string(), kId);
  EXPECT_EQ(read->meta, (std::vector<std::uint8_t>{1, 2, 3}));
  EXPECT_EQ(read->key_version, 1);
  EXPECT_EQ(read->role, "owner");
  EXPECT_EQ(read->wrapped_key, (std::vector<std::uint8_t>{4, 5}));

  struct Case {
    const char* what;
    json value;
    bool ok;
  } cases[] = {
      {"key_version -1", with(vault(), "key_version", -1), true},
      {"key_version max", with(vault(), "key_version", 2147483647), true},
      {"key_version min", with(vault(), "key_version", -2147483648LL), true},
      {"key_version 2^31", with(vault(), "key_version", 2147483648LL), false},
      {"key_version below min", with(vault(), "key_version", -2147483649LL), false},
      {"key_version fraction", with(vault(), "key_version", 1.5), false},
      {"key_version whole float", with(vault(), "key_version", 1.0), false},
      {"key_version text", with(vault(), "key_version", "1"), false},
      {"role null", with(vault(), "role", nullptr), false},
      {"role missing", without(vault(), "role"), false},
      {"Role upper case only", with(without(vault(), "role"), "Role", "owner"), false},
      {"meta two bytes", with(vault(), "meta", "AQI="), true},
      {"meta bad padding", with(vault(), "meta", "AQID="), false},
      {"meta url alphabet", with(vault(), "meta", "-_-_"), false},
      {"meta number", with(vault(), "meta", 5), false},
      {"id missing", without(vault(), "id"), false},
      {"not an object", json::array({vault()}), false},
      {"null", json(), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ApiVault::from_json(c.value).has_value(), c.ok);
  }
}

TEST(ApiVault, NonCanonicalBase64Fails) {
  // "AQJ=" decodes like "AQI=" but carries set bits in its padding position.
  EXPECT_FALSE(ApiVault::from_json(with(vault(), "meta", "AQJ=")));
}

TEST(UuidForms, FourFormsAccepted) {
  struct Case {
    const char* text;
    bool ok;
  } cases[] = {
      {"67e55044-10b1-426f-9247-bb680e5fe0c8", true},
      {"67E55044-10B1-426F-9247-BB680E5FE0C8", true},
      {"67e5504410b1426f9247bb680e5fe0c8", true},
      {"{67e55044-10b1-426f-9247-bb680e5fe0c8}", true},
      {"urn:uuid:67e55044-10b1-426f-9247-bb680e5fe0c8", true},
      {"URN:UUID:67e55044-10b1-426f-9247-bb680e5fe0c8", false},
      {"67e5504-410b1-426f-9247-bb680e5fe0c8", false},
      {"{67e5504410b1426f9247bb680e5fe0c8}", false},
      {"67e55044-10b1-426f-9247-bb680e5fe0c", false},
      {"67e5504410b1426f9247bb680e5fe0cg", false},
      {"67e55044-10b1-426f-9247bb680e5fe0c8", false},
      {"", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto read = ApiVault::from_json(with(vault(), "id", c.text));
    EXPECT_EQ(read.has_value(), c.ok);
    if (read) {
      EXPECT_EQ(read->id.to_string(), kId);
    }
  }
}

TEST(ApiItems, ItemsAndDeletions) {
  json answer = {{"seq", 9007199254740993LL},
                 {"key_version", 2},
                 {"items",
                  {{{"id", kId}, {"revision", 3}, {"blob", "QUJD"}},
                   {{"id", kId}, {"revision", 4}, {"blob", nullptr}},
                   {{"id", kId}, {"revision", -5}}}}};
  auto read = ApiItems::from_json(answer);
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(read->seq, 9007199254740993LL);
  EXPECT_EQ(read->key_version, 2);
  ASSERT_EQ(read->items.size(), 3u);
  EXPECT_EQ(read->items[0].blob, "QUJD");
  EXPECT_EQ(read->items[1].blob, std::nullopt);
  EXPECT_EQ(read->items[2].blob, std::nullopt);
  EXPECT_EQ(read->items[2].revision, -5);

  struct Case {
    const char* what;
    json value;
  } failures[] = {
      {"blob number", with(answer, "items", {{{"id", kId}, {"revision", 1}, {"blob", 5}}})},
      {"one bad element", with(answer, "items", {answer["items"][0], {{"id", kId}}})},
      {"items not a list", with(answer, "items", json::object())},
      {"items missing", without(answer, "items")},
      {"seq too large", with(answer, "seq", 9223372036854775808ULL)},
      {"key_version 2^31", with(answer, "key_version", 2147483648LL)},
      {"seq exponent", with(answer, "seq", 1e3)},
  };
  for (const auto& c : failures) {
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(ApiItems::from_json(c.value));
  }
}

TEST(ApiMember, RoleIsOptionalButNotNull) {
  json member = {{"user_id", kId}, {"email", "a@b"}, {"name", "A"}, {"public_key", "AAAA"}};
  auto read = ApiMember::from_json(member);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->role, "");
  EXPECT_EQ(read->public_key, (std::vector<std::uint8_t>{0, 0, 0}));
  EXPECT_EQ(ApiMember::from_json(with(member, "role", "reader"))->role, "reader");
  EXPECT_FALSE(ApiMember::from_json(with(member, "role", nullptr)));
  EXPECT_FALSE(ApiMember::from_json(without(member, "email")));

  auto list = list_from_json<ApiMember>(json::array({member, with(member, "name", "B")}));
  ASSERT_TRUE(list);
  EXPECT_EQ(list->at(1).name, "B");
  EXPECT_FALSE(list_from_json<ApiMember>(json::array({member, with(member, "name", 1)})));
  EXPECT_FALSE(list_from_json<ApiMember>(json()));
}

TEST(ApiWrite, Revision) {
  EXPECT_EQ(ApiWrite::from_json({{"revision", 7}})->revision, 7);
  EXPECT_FALSE(ApiWrite::from_json({{"revision", 7.0}}));
  EXPECT_FALSE(ApiWrite::from_json(json()));
}

TEST(Login, ReadsOrIsBadResponse) {
  json login = {{"token", "t0k"},
                {"user_id", kId},
                {"name", "Ann"},
                {"is_admin", true},
                {"encrypted_private_key", "AQ=="}};
  auto read = Login::from_json(login);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->token, "t0k");
  EXPECT_TRUE(read->is_admin);
  EXPECT_EQ(read->encrypted_private_key, (std::vector<std::uint8_t>{1}));
  for (const json& bad : {with(login, "is_admin", 1), with(login, "token", nullptr),
                          without(login, "name"), json("not an object")}) {
    SCOPED_TRACE(bad.dump());
    auto failed = Login::from_json(bad);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), ClientError::of(ClientErrorKind::BadResponse));
  }
}

}  // namespace
}  // namespace larkspire::client
