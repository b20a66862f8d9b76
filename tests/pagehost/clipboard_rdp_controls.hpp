#pragma once
// Page host controls over the fake clipboard and Remote Desktop, answered as the Windows
// program's clipboard and mstsc.exe would show them (the credentials control is
// credential_control.hpp's):
//   clipboard    {}                         → {"text", "formats": [{"format", "name", "size"}],
//                                             "sequence"}
//                {"in_use": bool}           holds the clipboard for another program, or lets go
//                {"write": text}            another program writes the text
//   processes    {}                         → {"processes": [{"program", "argument", "address",
//                                             "gateway", "user_name", "ended",
//                                             "handles_closed"}]}
//                {"end": index}             the started client number index ends

#include "larkspire/desktop/testing/fake/fake_platform.hpp"
#include "pagehost/page_host.hpp"

namespace larkspire::testing {

void add_clipboard_rdp_controls(PageHost& host, desktop::platform::fake::FakePlatform& fakes);

}  // namespace larkspire::testing
