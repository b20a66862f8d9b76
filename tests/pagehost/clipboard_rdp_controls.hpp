#pragma once
// Page host controls over the fake clipboard, credential store and Remote Desktop, answered as
// the Windows program's clipboard, Credential Manager and mstsc.exe would show them:
//   clipboard    {}                         → {"text", "formats": [{"format", "name", "size"}],
//                                             "sequence"}
//                {"in_use": bool}           holds the clipboard for another program, or lets go
//                {"write": text}            another program writes the text
//   credentials  {}                         → {"credentials": [credential, ...]}
//                {"seed": credential}       stores it as the user's own
//   processes    {}                         → {"processes": [{"program", "argument", "address",
//                                             "gateway", "user_name", "ended",
//                                             "handles_closed"}]}
//                {"end": index}             the started client number index ends
// A credential is {"target_name" ("TERMSRV/{host}"), "user_name", "secret", "persist" (1 while
// lent, else 2), "comment"}; the comment may be null.

#include "larkspire/desktop/platform/fake/fake_platform.hpp"
#include "pagehost/page_host.hpp"

namespace larkspire::testing {

void add_clipboard_rdp_controls(PageHost& host, desktop::platform::fake::FakePlatform& fakes);

}  // namespace larkspire::testing
