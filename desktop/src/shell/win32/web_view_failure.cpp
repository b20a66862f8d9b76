#include "larkspire/desktop/shell/win32/web_view_failure.hpp"

#include <cstdio>

namespace larkspire::desktop::shell::win32 {

void report_web_view_failure(const WebViewError& error, const LinkOpener& open_link) {
  if (error.kind == WebViewFailure::kRuntimeMissing) show_runtime_missing_dialog(0, open_link);
  std::fprintf(stderr, "Failed to setup app: %s\n", error.text.c_str());
  std::fflush(stderr);
}

}  // namespace larkspire::desktop::shell::win32
