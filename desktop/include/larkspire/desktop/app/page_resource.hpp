#pragma once
// The answers to the page's requests of its own origin, from the context's asset table: what
// every shell serves, whatever carries the requests.

#include <string_view>

#include "larkspire/desktop/app/app_context.hpp"
#include "larkspire/desktop/shell/web_view.hpp"

namespace larkspire::desktop::app {

// The asset at the path ("" and "/" are the page of window `main`), decompressed, with its
// content type and the page's content-security policy; page_not_found when the table has no
// such entry or its bytes do not decompress.
WebResource page_resource(const AppContext& context, std::string_view path);

// 404 with a short plain text, under the same policy.
WebResource page_not_found(const AppContext& context);

}  // namespace larkspire::desktop::app
