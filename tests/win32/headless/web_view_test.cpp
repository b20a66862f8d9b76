#include "larkspire/desktop/shell/web_view.hpp"

#include <gtest/gtest.h>

namespace larkspire::desktop {
namespace {

TEST(WebView, PathInOriginTakesOnlyTheOriginsOwnUrls) {
  const std::string origin = "https://larkspire.localhost";
  struct Case {
    const char* url;
    std::optional<std::string> path;
  };
  const Case cases[] = {
      {"https://larkspire.localhost/index.html", "/index.html"},
      {"https://larkspire.localhost/assets/index-1.js?v=2#top", "/assets/index-1.js"},
      {"https://larkspire.localhost", "/"},
      {"https://larkspire.localhost/", "/"},
      {"https://larkspire.localhost?x", "/"},
      {"https://larkspire.localhost.example.com/index.html", std::nullopt},
      {"https://larkspire.localhost@example.com/", std::nullopt},
      {"https://larkspire.localhost:8443/index.html", std::nullopt},
      {"http://larkspire.localhost/index.html", std::nullopt},
      {"https://example.com/?https://larkspire.localhost/", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(path_in_origin(origin, c.url), c.path);
  }
  EXPECT_EQ(path_in_origin("", "https://larkspire.localhost/"), std::nullopt);
}

}  // namespace
}  // namespace larkspire::desktop
