// Answer bodies are held to a bound, and a large item page costs a few times its size.

#include <gtest/gtest.h>

#include <atomic>
#include <map>

#include "client/account_fixture.hpp"
#include "client/freed_memory.hpp"
#include "client/loopback_server.hpp"
#include "client/temp_folder.hpp"
#include "larkspire/client/client.hpp"
#include "larkspire/core/base64.hpp"

namespace larkspire::testing {
namespace {

using client::AnswerBound;
using client::HttpMethod;

constexpr std::size_t kBound = 1000;
constexpr std::size_t kPageBound = 4000;

client::HttpSettings small_bounds() {
  client::HttpSettings settings;
  settings.max_answer_bytes = kBound;
  settings.max_item_page_bytes = kPageBound;
  return settings;
}

enum class Framing { Length, Close, Chunked, Endless };

const char* framing_name(Framing framing) {
  switch (framing) {
    case Framing::Length:
      return "Content-Length";
    case Framing::Close:
      return "until the connection closes";
    case Framing::Chunked:
      return "chunked";
    case Framing::Endless:
      return "endless chunks";
  }
  return "";
}

// The body as a 200 answer in the framing; an endless one repeats chunks of `body` for ever.
Reply answer_in(Framing framing, const std::string& body) {
  const std::string head = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n";
  const std::string chunked = head + "Transfer-Encoding: chunked\r\nConnection: close\r\n\r\n";
  switch (framing) {
    case Framing::Length:
      return http_answer(200, body, {"Content-Type: application/json"});
    case Framing::Close:
      return head + "Connection: close\r\n\r\n" + body;
    case Framing::Chunked: {
      // Uneven chunks, so that the bound falls inside one.
      std::string out = chunked;
      for (std::size_t at = 0; at < body.size(); at += 333) {
        std::string piece = body.substr(at, 333);
        char size[16];
        std::snprintf(size, sizeof size, "%zx\r\n", piece.size());
        out += size + piece + "\r\n";
      }
      return out + "0\r\n\r\n";
    }
    case Framing::Endless:
      return Reply::endless(chunked, "400\r\n" + std::string(1024, ' ') + "\r\n");
  }
  return http_answer(500, "");
}

std::string too_large_text(std::size_t bound) {
  return "error reading response body: answer larger than " + std::to_string(bound) + " bytes";
}

// JSON text padded with trailing white space to exactly `size` bytes.
std::string padded(std::string json, std::size_t size) {
  json.resize(size, ' ');
  return json;
}

TEST(AnswerSize, EachFramingIsHeldToTheBoundOfItsKind) {
  struct Case {
    AnswerBound bound;
    std::size_t size;
    bool passes;
  } cases[] = {{AnswerBound::Standard, kBound, true},
               {AnswerBound::Standard, kBound + 1, false},
               {AnswerBound::ItemPage, kPageBound, true},
               {AnswerBound::ItemPage, kPageBound + 1, false}};
  for (Framing framing : {Framing::Length, Framing::Close, Framing::Chunked}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(framing_name(framing)) + ", " + std::to_string(c.size) + " bytes");
      const std::string body(c.size, 'x');
      LoopbackServer server([&](const ReceivedRequest&) { return answer_in(framing, body); });
      client::HttpClient http(small_bounds());
      client::HttpRequest request{HttpMethod::Get, server.url("/x"), {}, std::nullopt, c.bound};
      auto result = http.send(request);
      if (c.passes) {
        ASSERT_TRUE(result) << result.error();
        EXPECT_EQ(result->body, body);
      } else {
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(),
                  too_large_text(c.bound == AnswerBound::ItemPage ? kPageBound : kBound));
      }
    }
  }
}

TEST(AnswerSize, AnEndlessAnswerEndsAtTheBoundNotAtTheTimeout) {
  LoopbackServer server([](const ReceivedRequest&) { return answer_in(Framing::Endless, ""); });
  client::HttpSettings settings;
  settings.max_answer_bytes = std::size_t{1} << 20;
  client::HttpClient http(settings);
  auto result = http.send({HttpMethod::Get, server.url("/x"), {}, std::nullopt});
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "error reading response body: answer larger than 1 MiB");
}

// A client whose server is a loopback stand-in: the vault list names one vault, whose item page
// is answered as the test sets it.
class BoundedSync : public ::testing::Test {
 protected:
  const core::Uuid vault = core::Uuid::new_v4();

  std::string page_target(int since) const {
    return "/v1/vaults/" + vault.to_string() + "/items?since=" + std::to_string(since);
  }
  void answer(const std::string& target, Reply reply) {
    std::lock_guard lock(mutex);
    replies.insert_or_assign(target, std::move(reply));
  }

  std::string vault_list() const {
    const std::string blob = core::b64_encode(std::vector<std::uint8_t>(40, 7));
    return R"({"vaults":[{"id":")" + vault.to_string() + R"(","key_version":1,"meta":")" + blob +
           R"(","role":"owner","wrapped_key":")" + blob + R"("}]})";
  }
  // A page of `count` new items, padded to `size` bytes.
  std::string page(int count, std::size_t size) const {
    std::string items;
    for (int i = 0; i < count; ++i) {
      if (i > 0) items += ",";
      items += R"({"blob":"AQID","id":")" + core::Uuid::new_v4().to_string() + R"(","revision":1})";
    }
    return padded(
        R"({"items":[)" + items + R"(],"key_version":1,"seq":)" + std::to_string(count) + "}",
        size);
  }

  void SetUp() override {
    auto store = client::Store::open(folder.file("client.db"));
    ASSERT_TRUE(store) << store.error().message;
    client = std::make_unique<client::Client>(std::move(*store), small_bounds());
    client::Session session;
    session.server = server.url();
    session.token = core::SecretString("t0k");
    client->set_session(std::move(session));
  }

  std::size_t stored_items() { return client->store().list_items(vault)->size(); }
  std::int64_t cursor() { return client->store().get_vault(vault).value().value().cursor; }

  std::mutex mutex;
  std::map<std::string, Reply> replies;  // by target; the vault list unless set
  LoopbackServer server{[this](const ReceivedRequest& request) {
    std::lock_guard lock(mutex);
    auto found = replies.find(request.target);
    return found != replies.end() ? found->second : answer_in(Framing::Length, vault_list());
  }};
  TempFolder folder{"larkspire-bounded-sync"};
  std::unique_ptr<client::Client> client;
};

// An answer over its bound is an unexpected answer of the server, not a network failure.
TEST_F(BoundedSync, AnOverlongAnswerFailsTheSyncAndStoresNothingOfIt) {
  answer(page_target(0), answer_in(Framing::Length, page(2, kPageBound)));
  ASSERT_TRUE(client->sync());  // a page at its bound, four times the standard one, passes
  ASSERT_EQ(stored_items(), 2u);
  ASSERT_EQ(cursor(), 2);

  for (Framing framing : {Framing::Length, Framing::Close, Framing::Chunked, Framing::Endless}) {
    SCOPED_TRACE(framing_name(framing));
    answer("/v1/vaults", answer_in(framing, padded(vault_list(), kBound + 1)));
    auto synced = client->sync();
    ASSERT_FALSE(synced);
    EXPECT_EQ(synced.error().message(), "unexpected response from the server");
    EXPECT_EQ(client->store().list_vaults()->size(), 1u);

    answer("/v1/vaults", answer_in(Framing::Length, padded(vault_list(), kBound)));
    answer(page_target(2), answer_in(framing, page(3, kPageBound + 1)));
    synced = client->sync();
    ASSERT_FALSE(synced);
    EXPECT_EQ(synced.error().message(), "unexpected response from the server");
    EXPECT_EQ(stored_items(), 2u);
    EXPECT_EQ(cursor(), 2);
  }
}

class PageCost : public AccountFixture {};

// Body, then JSON, then records: no copies on the way. The heap that the sync's own thread holds
// at its peak stays under three times the page's size (the JSON alone takes about 1.75 times).
TEST_F(PageCost, ALargeItemPageCostsAFewTimesItsSize) {
  TestMember ann = add_account("ann@example.com");
  TestVault team = add_vault({{&ann, "owner"}}, "Team");
  std::string items;
  const std::vector<std::uint8_t> blob(300, 0x5A);
  const int count = 3000;
  for (int i = 0; i < count; ++i) {
    if (i > 0) items += ",";
    items += R"({"blob":")" + core::b64_encode(blob) + R"(","id":")" +
             core::Uuid::new_v4().to_string() + R"(","revision":1})";
  }
  const std::string page =
      R"({"items":[)" + items + R"(],"key_version":1,"seq":)" + std::to_string(count) + "}";
  server.add_fault(answer_with("GET", "/v1/vaults/*/items", 200, page));

  std::size_t peak = 0;
  {
    HeapPeakWatch watch;
    auto synced = ann.client->sync();
    ASSERT_TRUE(synced) << synced.error().message();
    peak = watch.peak();
  }
  EXPECT_EQ(ann.client->store().list_items(team.id)->size(), static_cast<std::size_t>(count));
  EXPECT_LT(peak, 3 * page.size()) << "peak " << peak << " for a page of " << page.size();
}

}  // namespace
}  // namespace larkspire::testing
