#pragma once
// Steps shared by the online sign-in and the offline unlock, kept apart so that tests can watch
// what happens to the key material.

#include <optional>
#include <string>
#include <string_view>

#include "larkspire/client/client.hpp"

namespace larkspire::client {

// Trimmed of White_Space, then fully lower-cased: how sign-in sends and stores the address.
std::string normalize_email(std::string_view email);

// Zeroes all 64 bytes.
void wipe_derived_keys(core::DerivedKeys& derived);

// True when the stored profile has this server text and user id.
bool same_account(std::optional<Profile> stored, std::string_view server,
                  const core::Uuid& user_id);

// Replaces the session (the old one is wiped) with one that owns these keys.
void install_session(Client& client, std::string server, std::optional<core::SecretString> token,
                     core::UnlockedKeys&& keys, core::DerivedKeys&& derived, bool is_admin);

// After the prelogin and the derivation: the login request, the private key, the store's
// account check and profile, and the new session. On failure `derived` is zeroed and the old
// session stays; on success the keys have moved into the new session. Only the login request
// can fail with Network.
ClientResult<core::Ok> open_account(Client& client, const std::string& server,
                                    const std::string& email, const core::KdfParams& kdf,
                                    core::DerivedKeys& derived);

// After a failed prelogin or login request: on a Network failure (not a cancelled request), the
// stored profile of this very server text and e-mail address unlocks instead. Every other error,
// and a Network error without such a profile, is the sign-in's result.
ClientResult<SessionStatus> offline_fallback(Client& client, ClientError error,
                                             const std::string& server, const std::string& email,
                                             std::string_view password);

// The offline unlock from a profile already read: derive from its parameters, open its private
// key (a wrong password is Unauthorized) and install a session without a token.
ClientResult<SessionStatus> unlock_from_profile(Client& client, const Profile& profile,
                                                std::string_view password);

}  // namespace larkspire::client
