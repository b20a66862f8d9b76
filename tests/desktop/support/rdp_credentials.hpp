#pragma once
// Credentials of the Remote Desktop tests: the user's own entry for a host, saved with every
// member a loan must bring back, and the session credential a loan lends.

#include <string>
#include <string_view>
#include <vector>

#include "larkspire/desktop/platform/credential_store.hpp"

namespace larkspire::testing {

inline core::SecretBytes utf16le(std::u16string_view text) {
  std::vector<std::uint8_t> bytes;
  for (char16_t unit : text) {
    bytes.push_back(static_cast<std::uint8_t>(unit & 0xFF));
    bytes.push_back(static_cast<std::uint8_t>(unit >> 8));
  }
  return core::SecretBytes(std::move(bytes));
}

inline desktop::platform::GenericCredential users_own(std::u16string target = u"TERMSRV/srv") {
  desktop::platform::GenericCredential own;
  own.target_name = std::move(target);
  own.user_name = u"CORP\\me";
  own.secret = utf16le(u"mine");
  own.persist = desktop::platform::kCredPersistLocalMachine;
  own.comment = u"saved by me";
  own.target_alias = u"work";
  own.attributes.push_back({u"note", 0, core::SecretBytes(std::vector<std::uint8_t>{9})});
  return own;
}

inline desktop::platform::GenericCredential lent(std::u16string target, std::u16string user,
                                                 std::u16string_view password) {
  desktop::platform::GenericCredential credential;
  credential.target_name = std::move(target);
  credential.user_name = std::move(user);
  credential.secret = utf16le(password);  // UTF-16 without a terminator
  credential.persist = desktop::platform::kCredPersistSession;
  return credential;
}

}  // namespace larkspire::testing
