#pragma once
// The page host's credentials control, over the credential store that the integrations use (the
// fake one on Linux, the system's Credential Manager on Windows):
//   credentials  {}                    → {"credentials": [credential, ...], "backups": [...]}
//                {"seed": credential}  stores it as the user's own
// "credentials" are the TERMSRV/{host} entries that mstsc.exe reads; "backups" the entries the
// program keeps under its own identifier while it lends one. A credential is {"target_name",
// "user_name", "secret" (the blob read as UTF-16), "persist" (1 for the logon session; a seed's
// default is 2), "comment"}; the comment may be null.

#include "larkspire/desktop/platform/credential_store.hpp"
#include "pagehost/page_host.hpp"

namespace larkspire::testing {

void add_credential_control(PageHost& host, desktop::platform::CredentialStore& store);

}  // namespace larkspire::testing
