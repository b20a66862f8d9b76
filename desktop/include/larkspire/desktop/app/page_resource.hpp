#pragma once
// The answers to the page's requests of its own origin, from the program's asset table.

#include <string_view>

#include "larkspire/desktop/app/asset_table.hpp"
#include "larkspire/desktop/shell/web_view.hpp"

namespace larkspire::desktop::app {

// The asset at the path ("" and "/" are main_page), decompressed, with its content type and the
// policy; the shell's page_not_found when the table has no such entry or its bytes do not
// decompress.
WebResource page_resource(const AssetTable& assets, std::string_view main_page,
                          std::string_view policy, std::string_view path);

}  // namespace larkspire::desktop::app
