/*
 * Builds the JSON item forms the page sends, each with fixed field values around the given name,
 * and turns such a form into a core::Item through core::deserialize_item. login_item is the base
 * that totp_login_item extends. upper() upper-cases id texts so tests can compare them regardless
 * of letter case.
 */
#include "desktop/support/commands_fixture.hpp"

#include <algorithm>
#include <cctype>

#include "larkspire/core/item_json.hpp"

namespace larkspire::testing {

using nlohmann::json;

json login_item(const std::string& name, const std::string& username) {
  return {{"name", name},
          {"type", "login"},
          {"username", username},
          {"password", "pw of " + name},
          {"urls", {"https://example.com"}},
          {"tags", {"work"}}};
}

json totp_login_item(const std::string& name) {
  // Builds on login_item under the username "otp-user" and adds an eight-digit, 30-second code.
  json item = login_item(name, "otp-user");
  item["totp"] = {
      {"secret", "SGMqaS0m5e0+0y=="}, {"algorithm", "SHA1"}, {"digits", 8}, {"period", 30}};
  return item;
}

json rdp_item(const std::string& name) {
  return {{"name", name},
          {"type", "rdp"},
          {"host", "desk.example.com"},
          {"port", 3390},
          {"username", "admin"},
          {"password", "rdp pw"},
          {"domain", "CORP"},
          {"gateway", "gw.example.com"}};
}

json api_key_item(const std::string& name) {
  return {{"name", name}, {"type", "api_key"}, {"key", "sk-123"}, {"endpoint", "https://api"}};
}

json note_item(const std::string& name) {
  return {{"name", name}, {"type", "note"}, {"notes", "remember"}};
}

core::Item as_item(const json& item) {
  auto read = core::deserialize_item(item);
  EXPECT_TRUE(read) << read.error().text();
  // A form that does not deserialize fails the expectation and yields a default Item, so the test
  // goes on.
  return read ? std::move(*read) : core::Item{};
}

std::string upper(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return text;
}

}  // namespace larkspire::testing
