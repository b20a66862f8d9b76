#pragma once
// What the start on Windows does when window `main` gets no web view. Header-only: the test
// program of the failure path has the Win32 shell's pieces without the rest of the program.

#include "larkspire/desktop/app/start_failure.hpp"
#include "larkspire/desktop/shell/web_view.hpp"
#include "larkspire/desktop/shell/win32/runtime_missing_dialog.hpp"

namespace larkspire::desktop::app {

// For a missing runtime the dialog first, owned by the window (an HWND, or 0), until dismissed;
// then "Failed to setup app: " and the error's text on standard error. The start then ends with
// its failure status.
inline void report_web_view_failure(
    const WebViewError& error, std::uintptr_t owner,
    const shell::win32::LinkOpener& open_link = shell::win32::open_in_browser) {
  if (error.kind == WebViewFailure::kRuntimeMissing) {
    shell::win32::show_runtime_missing_dialog(owner, open_link);
  }
  report_window_failure(error.text);
}

}  // namespace larkspire::desktop::app
