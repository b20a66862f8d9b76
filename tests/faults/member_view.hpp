#pragma once
// What one member can see of its vaults, opened with the member's own keys: in its client's
// store, or on the fake server. Two views are equal when the member sees the same vaults under
// the same names and key versions, and the same items at the same revisions with the same
// plaintext.

#include <cstdint>
#include <map>
#include <ostream>
#include <string>

#include "client/account_fixture.hpp"

namespace larkspire::testing {

struct VaultView {
  std::string name;
  std::string role;
  std::int32_t key_version = 0;
  bool operator==(const VaultView&) const = default;
};

struct ItemView {
  std::int64_t revision = 0;
  std::string plaintext;
  bool operator==(const ItemView&) const = default;
};

struct MemberView {
  std::map<std::string, VaultView> vaults;  // by vault id
  std::map<std::string, ItemView> items;    // by "vault id/item id"
  bool operator==(const MemberView&) const = default;
};

std::ostream& operator<<(std::ostream& out, const MemberView& view);

MemberView local_view(client::Client& client, const TestMember& member);
MemberView server_view(const FakeServer& server, const TestMember& member);

// Every vault and item of `now` is as in `before` or as on the server: nothing the server
// refused was written. Answers what breaks the rule, empty when nothing does.
std::string unexplained_rows(const MemberView& now, const MemberView& before,
                             const MemberView& server);

}  // namespace larkspire::testing
