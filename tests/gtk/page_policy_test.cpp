// The page's content-security policy and its confinement to its own origin, as the web view
// enforces them.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "gtk/desktop_session.hpp"
#include "larkspire/desktop/app/asset_table.hpp"
#include "larkspire/desktop/app/content_policy.hpp"

namespace larkspire::testing {
namespace {

using namespace std::chrono_literals;

// A loopback port that counts who connects to it.
class Listener {
 public:
  Listener() {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    listen(fd_, 8);
    socklen_t size = sizeof address;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size);
    port_ = ntohs(address.sin_port);
  }
  ~Listener() { close(fd_); }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }
  bool connected() const {
    pollfd ready{fd_, POLLIN, 0};
    return poll(&ready, 1, 0) > 0;
  }

 private:
  int fd_ = -1;
  int port_ = 0;
};

class PagePolicyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(session_.display().empty()) << "Xvfb or its window manager did not start";
    probe_ = std::make_unique<Probe>(session_);
    ASSERT_TRUE(probe_->ready()) << probe_->stderr_text();
  }
  DesktopSession session_;
  std::unique_ptr<Probe> probe_;
};

TEST_F(PagePolicyTest, InlineScriptIsBlockedByTheServedPolicy) {
  ProbeAnswer answer = probe_->call(
      "const violation = new Promise((resolve) => document.addEventListener("
      "  'securitypolicyviolation', (e) => resolve({directive: e.effectiveDirective, "
      "  policy: e.originalPolicy}), {once: true}));"
      "const script = document.createElement('script');"
      "script.textContent = 'window.inlineRan = true;';"
      "document.body.append(script);"
      "const seen = await violation;"
      "return {ran: window.inlineRan === true, ...seen};");
  ASSERT_TRUE(answer.ok) << answer.value;
  EXPECT_EQ(answer.value["ran"], false);
  EXPECT_EQ(answer.value["directive"], "script-src-elem");
  // The policy the page got is the header built from the embedded table's script hash.
  EXPECT_EQ(answer.value["policy"],
            desktop::app::page_policy_header(desktop::app::page_assets().script_hashes));
}

TEST_F(PagePolicyTest, RequestsToAnotherOriginAreRefused) {
  Listener server;
  ProbeAnswer fetched = probe_->call("try { await fetch('" + server.url() +
                                     "'); return 'fetched'; } "
                                     "catch (error) { return 'refused'; }");
  EXPECT_EQ(fetched.value, "refused");

  // Neither navigation nor a new window leaves the page's origin.
  ProbeAnswer opened = probe_->call("return window.open('" + server.url() + "') === null;");
  EXPECT_EQ(opened.value, true);
  ASSERT_TRUE(probe_->call("location.href = '" + server.url() + "';").ok);
  std::this_thread::sleep_for(500ms);
  EXPECT_EQ(probe_->call("return location.href;").value, "larkspire://localhost/index.html");
  EXPECT_FALSE(server.connected());
}

TEST_F(PagePolicyTest, PathsOutsideTheTableAreNotFound) {
  // The policy allows no fetch at all, not even of the page's own origin: stylesheets tell.
  ProbeAnswer answer = probe_->call(
      "const load = (href) => new Promise((resolve) => {"
      "  const link = document.createElement('link');"
      "  link.rel = 'stylesheet'; link.href = href;"
      "  link.onload = () => resolve('loaded'); link.onerror = () => resolve('failed');"
      "  document.head.append(link);"
      "});"
      "const own = document.querySelector('link[rel=stylesheet]').getAttribute('href');"
      "return [await load(own), await load('/assets/missing.css')];");
  ASSERT_TRUE(answer.ok) << answer.value;
  EXPECT_EQ(answer.value, nlohmann::json::array({"loaded", "failed"}));
}

}  // namespace
}  // namespace larkspire::testing
