#pragma once
// What the tests of the fake server share: a plain HTTP client, a raw socket exchange, sealed
// byte shapes and a fixture with a running server.

#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "support/fake_server.hpp"

namespace larkspire::testing {

struct Reply {
  int status = 0;  // 0: no answer arrived
  std::string body;
  httplib::Headers headers;

  nlohmann::json json() const;
  std::string error() const;  // the member "error", or "" when there is none
};

// Sends requests as a correct client does: Accept "*/*", compact JSON bodies with
// Content-Type application/json, the bearer token when one is given. Targets go out verbatim.
class ApiClient {
 public:
  explicit ApiClient(int port);
  Reply get(const std::string& target, const std::string& token = "");
  Reply del(const std::string& target, const std::string& token = "");
  Reply post(const std::string& target, const nlohmann::json& body, const std::string& token = "");
  Reply put(const std::string& target, const nlohmann::json& body, const std::string& token = "");
  Reply post_empty(const std::string& target, const std::string& token = "");
  // Any request: the body is sent as given, with the headers given and no others of ours.
  Reply send(const std::string& method, const std::string& target, const std::string& body,
             const httplib::Headers& headers);

 private:
  httplib::Client client_;
};

struct RawReply {
  std::string bytes;    // everything received
  bool closed = false;  // the server closed the connection
};
// Writes `request` to a new connection and reads until the server closes it or `wait` passes.
RawReply raw_exchange(int port, const std::string& request,
                      std::chrono::milliseconds wait = std::chrono::milliseconds(2000));

// Random bytes shaped like the client's: a sealed blob of `plaintext` bytes (version byte 1),
// a wrapped key (105 bytes).
Bytes sealed(std::size_t plaintext = 32);
Bytes wrapped_key();
std::string b64(const Bytes& bytes);

// A well-formed registration body with cheap key-derivation parameters and random keys.
nlohmann::json registration_body(const std::string& email, nlohmann::json invite = nullptr,
                                 const Bytes& auth_key = Bytes(32, 1));

struct TestAccount {
  std::string user_id;
  std::string email;
  std::string token;
  Account record;
};

class ServerTest : public ::testing::Test {
 protected:
  explicit ServerTest(ServerSettings settings = cheap_settings()) : server(std::move(settings)) {}
  void SetUp() override { ASSERT_TRUE(server.start()); }

  static ServerSettings cheap_settings();
  ApiClient api() const { return ApiClient(server.port()); }
  // An account with cheap key-derivation parameters and random keys, signed in.
  TestAccount add_account(const std::string& email, bool admin = false);
  // A vault whose members are the given accounts with the given roles.
  std::string add_vault(const std::vector<std::pair<const TestAccount*, std::string>>& members);
  static std::string items_path(const std::string& vault, const std::string& item = "");

  FakeServer server;
};

}  // namespace larkspire::testing
