// Injected faults and the request log.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "server_test_support.hpp"
#include "support/wire_formats.hpp"

namespace larkspire::testing {
namespace {

using nlohmann::json;
using std::chrono::milliseconds;

class Faults : public ServerTest {
 protected:
  void SetUp() override {
    ServerTest::SetUp();
    owner = add_account("owner@example.com");
    vault = add_vault({{&owner, "owner"}});
  }
  std::string raw_get(const std::string& target, bool with_token = true) {
    return "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nAccept: */*\r\n" +
           (with_token ? "Authorization: Bearer " + owner.token + "\r\n" : "") +
           "Connection: close\r\n\r\n";
  }
  static std::string body_of(const std::string& raw) {
    return raw.substr(raw.find("\r\n\r\n") + 4);
  }
  Reply save(const std::string& item) {
    return api().put(items_path(vault, item),
                     {{"base_revision", 0}, {"blob", b64(sealed())}, {"key_version", 1}},
                     owner.token);
  }

  TestAccount owner;
  std::string vault;
};

TEST_F(Faults, AReplacedAnswerLeavesTheStateAloneOnceOrAlways) {
  Fault once;
  once.method = "PUT";
  once.path = "/v1/vaults/*/items/*";
  once.status = 500;
  once.body = R"({"error":"disk full"})";
  server.add_fault(once);
  const std::string item = random_uuid();
  Reply failed = save(item);
  EXPECT_EQ(failed.status, 500);
  EXPECT_EQ(failed.body, once.body);
  // A replaced answer comes from the fault alone: the route does not run, so nothing is stored.
  EXPECT_TRUE(server.vault(vault)->items.empty());
  // Base 0 is accepted again because the first save never landed; that fault answered only one
  // request, so this save reaches the route.
  EXPECT_EQ(save(item).status, 200);

  Fault always;
  always.path = "/v1/vaults";
  always.persistent = true;
  always.status = 502;
  // Leading spaces and a trailing newline check that the body goes out verbatim, not as JSON.
  always.body = "  <html>bad gateway</html>\n";
  server.add_fault(always);
  // The persistent fault keeps answering on every matching request.
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(api().get("/v1/vaults", owner.token).body, always.body);
  }
  // The pattern matches the whole path, so a longer path under /v1/vaults is still answered by its
  // route.
  EXPECT_EQ(api().get("/v1/vaults/" + vault + "/members", owner.token).status, 200);
  server.clear_faults();
  EXPECT_EQ(api().get("/v1/vaults", owner.token).status, 200);
}

TEST_F(Faults, ShapesTheAnswersCharsetEncodingAndByteOrderMark) {
  // Gives the listing a two-byte UTF-8 character inside the text "caf…", so a re-encoding has
  // something beyond ASCII to change.
  ASSERT_TRUE(server.add_member(vault, {owner.user_id, "caf\xC3\xA9", wrapped_key()}));
  const std::string real = api().get("/v1/vaults", owner.token).body;
  struct Case {
    const char* what;
    Fault fault;
    std::string content_type;  // "" for none
    std::string body_start;
  };
  // Each case's fault targets /v1/vaults and is not persistent, so it shapes only the one request
  // its case sends and is gone before the next case.
  auto fault = [](auto shape) {
    Fault f;
    f.path = "/v1/vaults";
    shape(f);
    return f;
  };
  // The charset label and the encoding are set apart, so a label can disagree with the bytes: the
  // first case sends UTF-16LE under utf-8. Bodies holding NUL bytes are built with an explicit
  // length, 4 and 2, since a C string would stop at the NUL.
  const Case cases[] = {
      {"UTF-16LE with a mark under a UTF-8 label",
       fault([](Fault& f) { f.encode_as = "UTF-16LE", f.bom = true, f.charset = "utf-8"; }),
       "application/json; charset=utf-8", std::string("\xFF\xFE{\0", 4)},
      {"UTF-16BE without a mark",
       fault([](Fault& f) { f.encode_as = "UTF-16BE", f.charset = "utf-16be"; }),
       "application/json; charset=utf-16be", std::string("\0{", 2)},
      {"windows-1252 labelled iso-8859-1",
       fault([](Fault& f) { f.encode_as = "windows-1252", f.charset = "iso-8859-1"; }),
       "application/json; charset=iso-8859-1", "{"},
      {"UTF-8 mark", fault([](Fault& f) { f.bom = true; }), "application/json", "\xEF\xBB\xBF{"},
      {"another type", fault([](Fault& f) { f.content_type = "text/html"; }), "text/html", "{"},
      {"no type", fault([](Fault& f) { f.no_content_type = true; }), "", "{"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    server.add_fault(c.fault);
    // A raw exchange, so the header text and body bytes are seen exactly as sent.
    RawReply reply = raw_exchange(server.port(), raw_get("/v1/vaults"));
    // The head runs through the last header's CRLF, so a search for a CRLF-framed Content-Type
    // line also matches when it is the last header.
    std::string head = reply.bytes.substr(0, reply.bytes.find("\r\n\r\n") + 2);
    std::string body = body_of(reply.bytes);
    if (c.content_type.empty()) {
      EXPECT_EQ(head.find("Content-Type"), std::string::npos) << head;
    } else {
      EXPECT_NE(head.find("\r\nContent-Type: " + c.content_type + "\r\n"), std::string::npos)
          << head;
    }
    // Content-Length has to count the re-encoded body, not the route's UTF-8 one.
    EXPECT_NE(head.find("Content-Length: " + std::to_string(body.size())), std::string::npos);
    EXPECT_EQ(body.substr(0, c.body_start.size()), c.body_start);
  }
  // Offset of the character in the UTF-8 answer; the checks below rely on all text before it being
  // ASCII, so the offset stays the same after re-encoding.
  std::size_t e_acute = real.find("caf\xC3\xA9");
  ASSERT_NE(e_acute, std::string::npos);
  Fault latin;
  latin.path = "/v1/vaults";
  latin.encode_as = "windows-1252";
  server.add_fault(latin);
  std::string encoded = api().get("/v1/vaults", owner.token).body;
  // windows-1252 writes the character as one byte, so "caf" plus two bytes becomes "caf" plus one,
  // and the whole body is exactly one byte shorter.
  EXPECT_EQ(encoded.substr(e_acute, 4), "caf\xE9");
  EXPECT_EQ(encoded.size(), real.size() - 1);
}

// The hook's own request is answered while the one that ran it waits, and the waiting request's
// answer already holds the change.
TEST_F(Faults, AHookLandsAChangeBeforeTheRequestIsAnswered) {
  const std::string item = random_uuid();
  Fault hook;
  hook.path = items_path(vault);
  // The hook's PUT targets an item path, not the feed path the hook matches, so it does not set
  // the hook off again.
  hook.before = [&] { EXPECT_EQ(save(item).status, 200); };
  server.add_fault(hook);
  // Pulls the whole feed from 0; its single item is the one the hook saved.
  json pulled = api().get(items_path(vault) + "?since=0", owner.token).json();
  ASSERT_EQ(pulled["items"].size(), 1u);
  EXPECT_EQ(pulled["items"][0]["id"], item);
  // Used up with its request.
  EXPECT_EQ(api().get(items_path(vault) + "?since=0", owner.token).json(), pulled);
  // One item only: the hook did not run on the second pull.
  EXPECT_EQ(server.vault(vault)->items.size(), 1u);
}

TEST_F(Faults, DelaysTruncatesAndDropsWhileTheRouteStillRuns) {
  Fault slow;
  slow.path = "/v1/vaults";
  slow.delay = milliseconds(300);
  server.add_fault(slow);
  // The route still answers 200; the delay only postpones the answer by at least 300 ms.
  auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(api().get("/v1/vaults", owner.token).status, 200);
  EXPECT_GE(std::chrono::steady_clock::now() - started, milliseconds(300));

  // Released before its time, a held answer is sent at once, the route's own.
  Fault held;
  held.path = "/v1/vaults";
  held.delay = std::chrono::seconds(30);
  server.add_fault(held);
  // -1 means the request thread has no answer yet; it is atomic because the thread writes it while
  // the loop reads it.
  std::atomic<int> status = -1;
  started = std::chrono::steady_clock::now();
  std::thread request([&] { status = api().get("/v1/vaults", owner.token).status; });
  // Until the held request has been let go: it may not have reached the fault yet.
  while (status == -1 && std::chrono::steady_clock::now() - started < std::chrono::seconds(10)) {
    server.release_delayed_answers();
    std::this_thread::sleep_for(milliseconds(10));
  }
  request.join();
  EXPECT_EQ(status, 200);
  // Ending well under the 10 s cap, let alone the 30 s delay, shows the answer came from the
  // release.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));

  // The untouched answer, fetched before the fault is set, gives the full length and the expected
  // first bytes.
  const std::string real = api().get("/v1/vaults", owner.token).body;
  Fault cut;
  cut.path = "/v1/vaults";
  cut.truncate_after = 5;
  server.add_fault(cut);
  RawReply truncated = raw_exchange(server.port(), raw_get("/v1/vaults"));
  // The server closes after 5 body bytes, while Content-Length still announces the full body.
  EXPECT_TRUE(truncated.closed);
  EXPECT_NE(truncated.bytes.find("Content-Length: " + std::to_string(real.size())),
            std::string::npos);
  EXPECT_EQ(body_of(truncated.bytes), real.substr(0, 5));

  Fault after_headers;
  after_headers.path = "/v1/vaults";
  after_headers.drop = Drop::AfterHeaders;
  server.add_fault(after_headers);
  RawReply headers_only = raw_exchange(server.port(), raw_get("/v1/vaults"));
  EXPECT_TRUE(headers_only.closed);
  // rfind from 0 tests that the reply starts with this status line: the head of the route's own
  // 200 goes out, then the connection closes.
  EXPECT_EQ(headers_only.bytes.rfind("HTTP/1.1 200 OK\r\n", 0), 0u);
  EXPECT_EQ(body_of(headers_only.bytes), "");

  // The save is applied although its answer is lost.
  Fault lost;
  lost.method = "PUT";
  lost.path = "/v1/vaults/*/items/*";
  lost.drop = Drop::BeforeHeaders;
  server.add_fault(lost);
  // No answer arrives, and the client reports status 0.
  Reply nothing = save(random_uuid());
  EXPECT_EQ(nothing.status, 0);
  // The item landed even though its answer was dropped.
  EXPECT_EQ(server.vault(vault)->items.size(), 1u);
  // The log keeps the dropped request with status 0.
  EXPECT_EQ(server.requests().back().status, 0);
  RawReply dropped = raw_exchange(server.port(), raw_get("/v1/vaults"));
  EXPECT_EQ(dropped.bytes.rfind("HTTP/1.1 200", 0), 0u);  // the fault was used up
}

// The port and target of an absolute URL on this machine.
std::pair<int, std::string> split_location(const std::string& url) {
  std::string rest = url.substr(std::string("http://127.0.0.1:").size());
  std::size_t slash = rest.find('/');
  return {std::stoi(rest.substr(0, slash)), rest.substr(slash)};
}

TEST_F(Faults, RedirectChainsEndInTheRealAnswer) {
  // Each status gets its own three-hop fault.
  for (int status : {301, 302, 303, 307, 308}) {
    SCOPED_TRACE(status);
    Fault chain;
    chain.path = "/v1/vaults/*/items";
    chain.redirects = 3;
    chain.redirect_status = status;
    server.add_fault(chain);
    std::string target = items_path(vault) + "?since=0";
    int port = server.port();
    // Each hop uses a fresh client on the port its Location names, and each redirect has an empty
    // body; the query has to travel along, since the feed needs since.
    for (int hop = 0; hop < 3; ++hop) {
      Reply reply = ApiClient(port).get(target, owner.token);
      ASSERT_EQ(reply.status, status) << hop;
      ASSERT_EQ(reply.body, "");
      std::tie(port, target) = split_location(reply.headers.find("Location")->second);
    }
    // The last Location leads back to the main listener, where the target gives the feed itself.
    EXPECT_EQ(port, server.port());
    Reply last = ApiClient(port).get(target, owner.token);
    EXPECT_EQ(last.status, 200);
    EXPECT_EQ(last.json()["key_version"], 1);
  }
}

TEST_F(Faults, ARedirectToTheSecondListenerShowsWhichHeadersArrivedThere) {
  Fault away;
  away.path = "/v1/vaults";
  away.redirects = 1;
  away.redirect_status = 307;
  away.redirect_to_second = true;
  server.add_fault(away);
  // The trailing "?" with its empty query is not carried into Location, which names just
  // /v1/vaults.
  Reply moved = api().get("/v1/vaults?", owner.token);
  auto [port, target] = split_location(moved.headers.find("Location")->second);
  EXPECT_NE(port, server.port());
  EXPECT_EQ(target, "/v1/vaults");
  // Empties the log so it holds just the two requests to the second listener.
  server.clear_requests();

  // A client that drops the token on the way answers to the same state without it.
  Reply without = ApiClient(port).get(target);
  EXPECT_EQ(without.status, 401);
  Reply with = ApiClient(port).get(target, owner.token);
  EXPECT_EQ(with.json()["vaults"].size(), 1u);
  std::vector<LoggedRequest> log = server.requests();
  ASSERT_EQ(log.size(), 2u);
  // The log notes which listener received each request.
  EXPECT_EQ(log[0].port, port);
  EXPECT_EQ(log[0].header_count("Authorization"), 0u);
  EXPECT_EQ(log[1].header("Authorization"), "Bearer " + owner.token);
}

TEST_F(Faults, TheLogKeepsEveryRequestAsReceived) {
  const std::string body = R"({"email": "x"})";
  // This body has white space, so the route refuses it with 400, yet the log keeps it as sent.
  api().send("POST", "/v1/prelogin?a=b", body,
             {{"Accept", "*/*"}, {"Content-Type", "application/json"}, {"X-Extra", "1"}});
  api().get("/v1/vaults");
  // A method the HTTP layer itself refuses is still logged.
  raw_exchange(server.port(), "BREW /pot HTTP/1.1\r\nHost: x\r\n\r\n");
  std::vector<LoggedRequest> log = server.requests();
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[0].method, "POST");
  EXPECT_EQ(log[0].path, "/v1/prelogin");
  EXPECT_EQ(log[0].query, "a=b");
  EXPECT_EQ(log[0].body, body);
  // Header lookup ignores case.
  EXPECT_EQ(log[0].header("x-extra"), "1");
  // Only headers the client sent are logged; no server-side value is added as a header.
  EXPECT_EQ(log[0].header("REMOTE_ADDR"), std::nullopt);
  EXPECT_EQ(log[0].status, 400);
  EXPECT_EQ(log[0].port, server.port());
  EXPECT_EQ(log[1].status, 401);
  EXPECT_EQ(log[2].status, 400);  // refused by the HTTP layer itself
  server.clear_requests();
  EXPECT_TRUE(server.requests().empty());
}

}  // namespace
}  // namespace larkspire::testing
