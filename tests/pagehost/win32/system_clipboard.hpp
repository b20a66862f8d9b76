#pragma once
// The system clipboard as the tests read it: {"text", "formats": [{"format", "name", "size"}],
// "sequence"}, formats in the clipboard's order; text is CF_UNICODETEXT's, or null.

#include "larkspire/desktop/shell/command_call.hpp"

namespace larkspire::testing {

desktop::CommandReply read_system_clipboard();

}  // namespace larkspire::testing
