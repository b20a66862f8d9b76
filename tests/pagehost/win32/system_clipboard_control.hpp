#pragma once
// The page host's clipboard control on Windows, over the system's clipboard:
//   clipboard  {}  → {"text", "formats": [{"format", "name", "size"}], "sequence"}
// as the fake's control answers, formats in the clipboard's order (with those the system makes
// from the text by itself). Nothing else is controlled: the clipboard is the system's.

#include "pagehost/page_host.hpp"

namespace larkspire::testing {

void add_system_clipboard_control(PageHost& host);

}  // namespace larkspire::testing
