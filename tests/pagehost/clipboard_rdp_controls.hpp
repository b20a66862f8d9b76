#pragma once
// Page host controls over the fake clipboard, credential store and processes:
//   clipboard    {}                         → {"text", "formats": [{"format", "name", "size"}],
//                                             "sequence"}
//                {"in_use": bool}           holds the clipboard for another program, or lets go
//                {"write": text}            another program writes the text
//   credentials  {}                         → {"credentials": [credential, ...]}
//                {"seed": credential}       stores it as the user's own
//   processes    {}                         → {"processes": [{"program", "argument", "ended",
//                                             "handles_closed"}]}
//                {"end": index}             the started process number index ends
// A credential is {"target_name", "user_name", "secret" (the blob read as UTF-16 text),
// "persist", "comment", "target_alias", "attributes": [{"keyword", "flags", "value"}]}; comment
// and alias may be null, attribute values are UTF-8 text.

#include "larkspire/desktop/platform/fake/fake_platform.hpp"
#include "pagehost/page_host.hpp"

namespace larkspire::testing {

void add_clipboard_rdp_controls(PageHost& host, desktop::platform::fake::FakePlatform& fakes);

}  // namespace larkspire::testing
