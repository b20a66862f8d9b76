#include "larkspire/client/client.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "client/loopback_server.hpp"
#include "client/temp_folder.hpp"

namespace larkspire::client {
namespace {

using testing::http_answer;
using testing::LoopbackServer;
using testing::ReceivedRequest;

class ClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto store = Store::open(folder_.file("larkspire.db"));
    ASSERT_TRUE(store);
    client_.emplace(std::move(*store));
  }
  void TearDown() override { client_.reset(); }

  Session session(std::optional<std::string> token) {
    Session s;
    s.server = server_.url("/api");
    if (token) s.token = core::SecretString(*token);
    std::fill(s.keys.private_key.data(), s.keys.private_key.data() + 32, 0x11);
    std::fill(s.keys.public_key.data(), s.keys.public_key.data() + 32, 0x22);
    std::fill(s.keys.auth_key.data(), s.keys.auth_key.data() + 32, 0x33);
    std::fill(s.derived.bytes().begin(), s.derived.bytes().end(), 0x44);
    return s;
  }

  LoopbackServer server_{[](const ReceivedRequest& request) {
    if (request.target == "/api/v1/vaults") return http_answer(401, "");
    return http_answer(200, "{\"invite\":\"abc\"}");
  }};
  testing::TempFolder folder_{"larkspire-client"};
  std::optional<Client> client_;
};

TEST_F(ClientTest, LockedAndOfflineSendNothing) {
  auto locked = client_->api_request(HttpMethod::Post, "/v1/invites", std::nullopt);
  ASSERT_FALSE(locked);
  EXPECT_EQ(locked.error().message(), "the vault is locked");

  client_->set_session(session(std::nullopt));
  auto offline = client_->api_request(HttpMethod::Post, "/v1/invites", nlohmann::json::object());
  ASSERT_FALSE(offline);
  EXPECT_EQ(offline.error().message(), "not available while offline");
  EXPECT_TRUE(server_.requests().empty());
}

TEST_F(ClientTest, RequestsCarryTheTokenAndAnExpiredSessionStays) {
  client_->set_session(session("tok-1"));
  auto invite = client_->api_request(HttpMethod::Post, "/v1/invites", std::nullopt);
  ASSERT_TRUE(invite) << invite.error().debug();
  EXPECT_EQ((*invite)["invite"], "abc");
  auto seen = server_.requests().back();
  EXPECT_EQ(seen.target, "/api/v1/invites");
  EXPECT_EQ(seen.header("Authorization"), "Bearer tok-1");
  EXPECT_EQ(seen.header("Content-Length"), "0");

  auto vaults = client_->api_request(HttpMethod::Get, "/v1/vaults", std::nullopt);
  ASSERT_FALSE(vaults);
  EXPECT_EQ(vaults.error().message(), "your session has expired; sign in again");
  EXPECT_TRUE(client_->session().has_value());
}

TEST_F(ClientTest, SessionWipesItsKeys) {
  Session s = session("tok");
  s.wipe();
  auto zero = [](auto bytes) {
    return std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b == 0; });
  };
  EXPECT_TRUE(zero(s.keys.private_key.bytes()));
  EXPECT_TRUE(zero(s.keys.auth_key.bytes()));
  EXPECT_TRUE(zero(s.derived.bytes()));
  EXPECT_FALSE(zero(s.keys.public_key.bytes()));
}

}  // namespace
}  // namespace larkspire::client
