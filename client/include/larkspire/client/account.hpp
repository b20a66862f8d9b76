#pragma once
// Session state without network: the status answered to the page, the offline unlock from the
// stored profile, and the test whether a sign-in belongs to the stored account.

#include <optional>
#include <string_view>

#include "larkspire/client/client.hpp"

namespace larkspire::client {

// Store errors are its only failure; it runs with or without a session.
ClientResult<SessionStatus> session_status(Client& client);
// Derives again from the stored profile's parameters and installs a session without a token.
ClientResult<SessionStatus> unlock_with_profile(Client& client, std::string_view password);
// True when the stored profile has this server text and user id.
bool same_account(std::optional<Profile> stored, std::string_view server,
                  const core::Uuid& user_id);

}  // namespace larkspire::client
