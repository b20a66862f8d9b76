#pragma once
// What the start does when window `main` gets no web view.

#include "larkspire/desktop/shell/web_view.hpp"
#include "larkspire/desktop/shell/win32/runtime_missing_dialog.hpp"

namespace larkspire::desktop::shell::win32 {

// For a missing runtime the dialog first (until dismissed); then "Failed to setup app: " and the
// error's text on standard error. The start then ends with its failure status.
void report_web_view_failure(const WebViewError& error,
                             const LinkOpener& open_link = open_in_browser);

}  // namespace larkspire::desktop::shell::win32
