#include "larkspire/desktop/shell/web_view.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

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

TEST(WebView, EveryRequestOfTheOriginIsAnsweredLocally) {
  WebViewSettings settings;
  settings.origin = "https://larkspire.localhost";
  settings.serve = [](std::string_view path) -> WebResource {
    if (path == "/fails") throw std::runtime_error("no memory");
    return WebResource{200, "text/html", "page " + std::string(path), {}};
  };
  struct Case {
    const char* what;
    std::optional<std::string> url;
    int status;
    std::string body;
  };
  const Case cases[] = {
      {"a page of the origin", "https://larkspire.localhost/index.html", 200, "page /index.html"},
      {"a URL the filter let through", "https://larkspire.localhost:1/", 404, "not found"},
      {"a URL that cannot be read", std::nullopt, 500, ""},
      {"serving that fails", "https://larkspire.localhost/fails", 500, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const WebResource resource = resource_for_request(settings, c.url);
    EXPECT_EQ(resource.status, c.status);
    EXPECT_EQ(resource.body, c.body);
  }
  settings.serve = nullptr;
  EXPECT_EQ(resource_for_request(settings, "https://larkspire.localhost/index.html").status, 404);

  // A response that cannot be built for the resource is replaced by the empty error answer.
  const WebResource page{200, "text/html", "<html>", {{"Content-Security-Policy", "x"}}};
  std::vector<WebResource> tried;
  auto respond_after = [&](std::size_t failures) {
    return [&tried, failures](const WebResource& resource) {
      tried.push_back(resource);
      return tried.size() > failures;
    };
  };
  EXPECT_TRUE(answer_locally(page, respond_after(0)));
  ASSERT_EQ(tried.size(), 1u);
  EXPECT_EQ(tried[0].body, "<html>");

  tried.clear();
  EXPECT_TRUE(answer_locally(page, respond_after(1)));
  ASSERT_EQ(tried.size(), 2u);
  EXPECT_EQ(tried[1].status, 500);
  EXPECT_EQ(tried[1].body, "");
  EXPECT_TRUE(tried[1].headers.empty());

  tried.clear();
  EXPECT_FALSE(answer_locally(page, respond_after(2)));
  EXPECT_EQ(tried.size(), 2u);
}

}  // namespace
}  // namespace larkspire::desktop
