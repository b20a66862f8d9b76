// Cancellation of the HTTP client's requests from another thread.

#include <gtest/gtest.h>

#include <thread>

#include "client/loopback_server.hpp"
#include "larkspire/client/http_transport.hpp"

namespace larkspire::testing {
namespace {

using client::HttpMethod;
using namespace std::chrono_literals;

client::HttpRequest get(const std::string& url, bool cancellable) {
  client::HttpRequest request{HttpMethod::Get, url, {}, std::nullopt};
  request.cancellable = cancellable;
  return request;
}

TEST(RequestCancel, ARaiseStopsTheRequestInFlightAtOnce) {
  struct Case {
    const char* stall;
    Reply reply;
    const char* error;
  } cases[] = {
      {"before the answer", Reply("", 20s, http_answer(200, "{}")),
       "error sending request: request cancelled"},
      {"inside the body", Reply("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n12345", 20s, "67890"),
       "error reading response body: request cancelled"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stall);
    LoopbackServer server([&](const ReceivedRequest&) { return c.reply; });
    client::HttpClient http;
    std::thread raiser([&] {
      std::this_thread::sleep_for(200ms);
      http.raise_cancel();
    });
    const auto start = std::chrono::steady_clock::now();
    auto result = http.send(get(server.url("/slow"), true));
    const auto took = std::chrono::steady_clock::now() - start;
    raiser.join();
    http.lower_cancel();
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), c.error);
    EXPECT_TRUE(client::is_cancelled(result.error()));
    EXPECT_LT(took, 5s);
  }
  for (const char* other : {"error sending request: Couldn't connect to server",
                            "error reading response body: Timeout was reached",
                            "error sending request: request cancelled.", "request cancelled"}) {
    EXPECT_FALSE(client::is_cancelled(other)) << other;
  }
}

TEST(RequestCancel, WhileRaisedOnlyCancellableRequestsFail) {
  LoopbackServer server([](const ReceivedRequest&) { return http_answer(200, "{}"); });
  client::HttpClient http;
  http.raise_cancel();
  http.raise_cancel();
  auto refused = http.send(get(server.url("/a"), true));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "error sending request: request cancelled");
  EXPECT_TRUE(server.requests().empty());

  // A request is not cancellable unless it says so.
  auto kept = http.send(client::HttpRequest{HttpMethod::Get, server.url("/b"), {}, std::nullopt});
  ASSERT_TRUE(kept) << kept.error();
  EXPECT_EQ(kept->body, "{}");

  http.lower_cancel();  // one raise is still open
  EXPECT_FALSE(http.send(get(server.url("/c"), true)));
  http.lower_cancel();
  EXPECT_TRUE(http.send(get(server.url("/d"), true)));
  ASSERT_EQ(server.requests().size(), 2u);
  EXPECT_EQ(server.requests()[0].target, "/b");
  EXPECT_EQ(server.requests()[1].target, "/d");
}

}  // namespace
}  // namespace larkspire::testing
