#pragma once
// The fixed settings a shell runs with: window `main`, the page it loads and serves from its own
// origin, the identity it answers to the page and the window's icon. The application builds them
// once at start (app/app_context.hpp); the shell owns their types, so that the application
// includes the shell and never the other way.

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "larkspire/desktop/shell/page_request.hpp"
#include "larkspire/desktop/shell/web_view.hpp"

namespace larkspire::desktop {

// The definition of window `main`.
struct WindowSettings {
  std::string_view page;  // of the application's own origin, e.g. "index.html"
  std::string_view title;
  int width = 0;  // inner size, logical pixels
  int height = 0;
  int min_width = 0;
  int min_height = 0;
  bool resizable = true;
  bool visible = true;
  bool focused = true;
};

struct AppContext {
  PageIdentity identity;  // what the page's name and version queries answer
  WindowSettings main_window;
  std::string page_policy;  // the Content-Security-Policy header of every answer of the origin
  // The answer to a request of the page's own origin, by path ("" and "/": the page of window
  // `main`).
  std::function<WebResource(std::string_view path)> serve_page;
  std::span<const std::uint8_t> icon_png;  // empty: no icon
};

// 404 with a short plain text, under the policy: what the origin has no page for.
WebResource page_not_found(std::string_view policy);

}  // namespace larkspire::desktop
