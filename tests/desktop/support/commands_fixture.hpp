#pragma once
// End-to-end command tests: accounts, vaults and items seeded on the fake account server, and
// the command layer around a member's client.
//
//   auto ann = add_account("ann@example.com");
//   CommandHarness commands(std::move(ann.client));
//   EXPECT_EQ(ok_value(commands.call("list_vaults")), json::array());

#include <nlohmann/json.hpp>
#include <string>

#include "client/account_fixture.hpp"
#include "desktop/support/command_harness.hpp"
#include "larkspire/core/item.hpp"

namespace larkspire::testing {

class CommandsFixture : public AccountFixture {
 protected:
  // The arguments of a sign-in as the page sends them.
  nlohmann::json login_args(const TestMember& member) const {
    return {{"server", server.url()}, {"email", member.email}, {"password", member.password}};
  }
};

// Items in their JSON form as the page sends them.
nlohmann::json login_item(const std::string& name, const std::string& username);
nlohmann::json totp_login_item(const std::string& name);  // with a one-time code
nlohmann::json rdp_item(const std::string& name);
nlohmann::json api_key_item(const std::string& name);
nlohmann::json note_item(const std::string& name);

// The item record of a JSON form.
core::Item as_item(const nlohmann::json& item);

// The upper-case form of an id text.
std::string upper(std::string text);

}  // namespace larkspire::testing
