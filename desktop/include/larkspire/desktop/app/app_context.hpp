#pragma once
// The fixed settings the shell runs with (shell/shell_context.hpp), built once at start on the
// context-building thread from the program's identity, its window and its embedded page.

#include "larkspire/desktop/app/asset_table.hpp"
#include "larkspire/desktop/shell/shell_context.hpp"

namespace larkspire::desktop::app {

// The page is served from the table, which must outlive the context.
AppContext generate_context(const AssetTable& assets);

}  // namespace larkspire::desktop::app
