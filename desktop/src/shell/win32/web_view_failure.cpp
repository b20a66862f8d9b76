#include "larkspire/desktop/shell/win32/web_view_failure.hpp"

#include "larkspire/desktop/app/start_failure.hpp"

namespace larkspire::desktop::shell::win32 {

void report_web_view_failure(const WebViewError& error, const LinkOpener& open_link) {
  if (error.kind == WebViewFailure::kRuntimeMissing) show_runtime_missing_dialog(0, open_link);
  app::report_window_failure(error.text);
}

}  // namespace larkspire::desktop::shell::win32
