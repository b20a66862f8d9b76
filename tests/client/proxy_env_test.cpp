#include "larkspire/client/proxy_env.hpp"

#include <gtest/gtest.h>

#include <map>
#include <memory>

#include "client/loopback_server.hpp"
#include "larkspire/client/http_transport.hpp"

namespace larkspire::client {
namespace {

using testing::http_answer;
using testing::LoopbackServer;
using testing::ReceivedRequest;

EnvLookup fake_environment(std::map<std::string, std::string> values) {
  auto shared = std::make_shared<const std::map<std::string, std::string>>(std::move(values));
  return [shared](const char* name) -> const char* {
    auto it = shared->find(name);
    return it == shared->end() ? nullptr : it->second.c_str();
  };
}

TEST(ProxyFor, ChoosesByScheme) {
  struct Case {
    std::map<std::string, std::string> env;
    const char* scheme;
    const char* host;
    const char* proxy;
  } cases[] = {
      {{}, "http", "h", ""},
      {{{"HTTP_PROXY", "up"}, {"http_proxy", "low"}}, "http", "h", "up"},
      {{{"HTTP_PROXY", ""}, {"http_proxy", "low"}}, "http", "h", "low"},
      {{{"HTTP_PROXY", "up"}}, "https", "h", ""},
      {{{"HTTPS_PROXY", "s-up"}, {"https_proxy", "s-low"}}, "https", "h", "s-up"},
      {{{"https_proxy", "s-low"}, {"ALL_PROXY", "all"}}, "https", "h", "s-low"},
      {{{"all_proxy", "all-low"}}, "https", "h", "all-low"},
      {{{"ALL_PROXY", "all"}, {"all_proxy", "all-low"}}, "http", "h", "all"},
      // Under CGI the HTTP proxy variables are not trusted; the others still apply.
      {{{"REQUEST_METHOD", "GET"}, {"HTTP_PROXY", "up"}, {"http_proxy", "low"}}, "http", "h", ""},
      {{{"REQUEST_METHOD", "GET"}, {"HTTP_PROXY", "up"}, {"ALL_PROXY", "all"}}, "http", "h", "all"},
      {{{"REQUEST_METHOD", "GET"}, {"HTTPS_PROXY", "s"}}, "https", "h", "s"},
      {{{"REQUEST_METHOD", ""}, {"HTTP_PROXY", "up"}}, "http", "h", ""},
      {{{"REQUEST_METHOD", ""}, {"http_proxy", "low"}, {"all_proxy", "all"}}, "http", "h", "all"},
      {{{"HTTP_PROXY", "up"}, {"NO_PROXY", "h"}}, "http", "h", ""},
      {{{"HTTP_PROXY", "up"}, {"no_proxy", "h"}}, "http", "h", ""},
      {{{"HTTP_PROXY", "up"}, {"NO_PROXY", "other"}, {"no_proxy", "h"}}, "http", "h", "up"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.scheme) + " " + std::to_string(&c - cases));
    EXPECT_EQ(proxy_for(c.scheme, c.host, fake_environment(c.env)), c.proxy);
  }
}

TEST(NoProxy, MatchesLikeCurl) {
  struct Case {
    const char* no_proxy;
    const char* host;
    bool match;
  } cases[] = {
      {"*", "anything.example", true},
      {" * ", "anything.example", true},
      {"example.com", "example.com", true},
      {"example.com", "EXAMPLE.com", true},
      {"example.com", "api.example.com", true},
      {".example.com", "api.example.com", true},
      {".example.com", "example.com", true},
      {"example.com", "badexample.com", false},
      {"example.com", "example.com.evil", false},
      {"a.example, b.example", "b.example", true},
      {"a.example b.example", "b.example", true},
      {"a.example,,b.example", "c.example", false},
      {"example.com", "example.com.", true},
      {"127.0.0.1", "127.0.0.1", true},
      {"127.0.0.1", "127.0.0.2", false},
      {"127.0.0.0/8", "127.9.8.7", true},
      {"10.0.0.0/8", "127.0.0.1", false},
      {"192.168.1.0/25", "192.168.1.127", true},
      {"192.168.1.0/25", "192.168.1.128", false},
      {"::1", "[::1]", true},
      {"fe80::/16", "[fe80::1]", true},
      {"fe80::/16", "[fe81::1]", false},
      {"0.0.0.1", "1", false},
      {"", "h", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.no_proxy) + " / " + c.host);
    EXPECT_EQ(no_proxy_matches(c.no_proxy, c.host), c.match);
  }
}

TEST(HttpProxy, RequestsGoThroughTheStandInProxyUnlessExempt) {
  LoopbackServer proxy([](const ReceivedRequest&) { return http_answer(200, "via proxy"); });
  LoopbackServer target([](const ReceivedRequest&) { return http_answer(200, "direct"); });
  std::string url = target.url("/v1/vaults?x=1");
  struct Case {
    std::map<std::string, std::string> env;
    const char* answer;
  } cases[] = {
      {{{"HTTP_PROXY", proxy.url()}}, "via proxy"},
      {{{"http_proxy", proxy.url()}}, "via proxy"},
      {{{"HTTPS_PROXY", proxy.url()}}, "direct"},
      {{{"HTTP_PROXY", proxy.url()}, {"NO_PROXY", "127.0.0.1"}}, "direct"},
      {{{"HTTP_PROXY", proxy.url()}, {"REQUEST_METHOD", "POST"}}, "direct"},
      {{{"ALL_PROXY", proxy.url()}, {"REQUEST_METHOD", "POST"}}, "via proxy"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(&c - cases));
    HttpSettings settings;
    settings.environment = fake_environment(c.env);
    HttpClient client(settings);
    auto result = client.send({HttpMethod::Get, url, {}, std::nullopt});
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(result->body, c.answer);
  }
  // The proxy saw the absolute form of the request target.
  auto seen = proxy.requests();
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].target, url);
}

}  // namespace
}  // namespace larkspire::client
