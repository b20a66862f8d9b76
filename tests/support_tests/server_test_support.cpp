/*
 * Gives the tests their ways to reach the server and to fill it. ApiClient sends every request to
 * the loopback address through send, with standard_headers choosing the headers for the get, del,
 * post and put shortcuts, and Reply reads the JSON and the error text. raw_exchange goes around
 * the HTTP client to capture the exact bytes and whether the server closed. sealed, wrapped_key
 * and registration_body build random payloads of the sizes the server checks. ServerTest's helpers
 * write accounts and vaults straight into the server's state and sign accounts in, so each test
 * starts from a known state without using the routes.
 */
#include "server_test_support.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "larkspire/core/base64.hpp"
#include "larkspire/core/random.hpp"
#include "support/wire_formats.hpp"

namespace larkspire::testing {

// Parses without exceptions: invalid JSON gives a discarded value instead of a throw.
nlohmann::json Reply::json() const {
  return nlohmann::json::parse(body, nullptr, false);
}

// Empty unless the body is an object with a string member "error"; success bodies, empty bodies
// and non-JSON fault bodies all give "".
std::string Reply::error() const {
  nlohmann::json value = json();
  if (!value.is_object() || !value.contains("error") || !value["error"].is_string()) return {};
  return value["error"].get<std::string>();
}

// URL encoding is off so each target goes out byte for byte, which the query checks rely on;
// decompression is off so bodies arrive as sent; a read gives up after 5 s.
ApiClient::ApiClient(int port) : client_("127.0.0.1", port) {
  client_.set_url_encode(false);
  client_.set_decompress(false);
  client_.set_read_timeout(std::chrono::seconds(5));
}

Reply ApiClient::send(const std::string& method, const std::string& target, const std::string& body,
                      const httplib::Headers& headers) {
  httplib::Request request;
  request.method = method;
  request.path = target;
  request.headers = headers;
  request.body = body;
  httplib::Result result = client_.send(request);
  // On a transport failure, such as a connection closed before any answer, the default Reply is
  // returned; the fault tests expect its status to be 0.
  if (!result) return {};
  return {result->status, result->body, result->headers};
}

namespace {

// An empty token leaves Authorization out, and Content-Type is added only for JSON bodies, since
// the server refuses it on a request without a body.
httplib::Headers standard_headers(const std::string& token, bool json_body) {
  httplib::Headers headers{{"Accept", "*/*"}};
  if (!token.empty()) headers.emplace("Authorization", "Bearer " + token);
  if (json_body) headers.emplace("Content-Type", "application/json");
  return headers;
}

}  // namespace

Reply ApiClient::get(const std::string& target, const std::string& token) {
  return send("GET", target, "", standard_headers(token, false));
}

Reply ApiClient::del(const std::string& target, const std::string& token) {
  return send("DELETE", target, "", standard_headers(token, false));
}

Reply ApiClient::post(const std::string& target, const nlohmann::json& body,
                      const std::string& token) {
  return send("POST", target, body.dump(), standard_headers(token, true));
}

Reply ApiClient::put(const std::string& target, const nlohmann::json& body,
                     const std::string& token) {
  return send("PUT", target, body.dump(), standard_headers(token, true));
}

// A POST with no body, so it carries no Content-Type either.
Reply ApiClient::post_empty(const std::string& target, const std::string& token) {
  return send("POST", target, "", standard_headers(token, false));
}

// Sends the request once and collects whatever comes back until the peer closes or the wait runs
// out; a failed connect returns an empty reply with closed false.
RawReply raw_exchange(int port, const std::string& request, std::chrono::milliseconds wait) {
  RawReply reply;
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return reply;
  }
  ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
  // The request went out with MSG_NOSIGNAL, so writing to a connection the server already closed
  // raises no SIGPIPE; reading stops at this deadline.
  auto deadline = std::chrono::steady_clock::now() + wait;
  char buffer[4096];
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd entry{fd, POLLIN, 0};
    // Polling 20 ms at a time lets the loop check the deadline, so a connection left open keeps
    // the call waiting for the full wait.
    if (::poll(&entry, 1, 20) <= 0) continue;
    ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    // Only recv returning 0 or an error marks the connection closed.
    if (n <= 0) {
      reply.closed = true;
      break;
    }
    reply.bytes.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return reply;
}

// One version byte 1, then 24 bytes, the plaintext length and 16 bytes, all random: sealed(32) is
// 73 bytes.
Bytes sealed(std::size_t plaintext) {
  Bytes bytes(1 + 24 + plaintext + 16);
  core::random_bytes(bytes);
  bytes[0] = 1;
  return bytes;
}

// 32 random bytes followed by sealed(32), 105 bytes in all.
Bytes wrapped_key() {
  Bytes bytes(32);
  core::random_bytes(bytes);
  Bytes key = sealed(32);
  bytes.insert(bytes.end(), key.begin(), key.end());
  return bytes;
}

std::string b64(const Bytes& bytes) {
  return core::b64_encode(bytes);
}

// Small fixed KDF costs, a constant salt and a constant public key; only the e-mail, the invite
// and the auth key vary.
nlohmann::json registration_body(const std::string& email, nlohmann::json invite,
                                 const Bytes& auth_key) {
  return {{"auth_key", b64(auth_key)},
          {"email", email},
          {"encrypted_private_key", b64(sealed(32))},
          {"invite", std::move(invite)},
          {"kdf", {{"m_cost_kib", 8}, {"p_cost", 1}, {"salt", b64(Bytes(16, 2))}, {"t_cost", 1}}},
          {"name", "Name of " + email},
          {"public_key", b64(Bytes(32, 3))}};
}

// Sets the three decoy cost fields to 8, 1 and 1.
ServerSettings ServerTest::cheap_settings() {
  ServerSettings settings;
  settings.decoy_m_cost_kib = 8;
  settings.decoy_t_cost = 1;
  settings.decoy_p_cost = 1;
  return settings;
}

// Writes the account straight into the server instead of going through registration, then signs it
// in to get a token. On failure the test is marked failed but goes on with an empty user id.
TestAccount ServerTest::add_account(const std::string& email, bool admin) {
  Account record;
  record.email = email;
  record.name = "Name of " + email;
  record.kdf = {8, 1, 1, Bytes(16, 7)};
  record.auth_key = core::SecretBytes(32);
  core::random_bytes(record.auth_key);
  record.public_key = Bytes(32);
  core::random_bytes(record.public_key);
  record.encrypted_private_key = sealed(32);
  record.is_admin = admin;
  TestAccount account;
  auto user_id = server.add_account(record);
  EXPECT_TRUE(user_id) << (user_id ? "" : user_id.error());
  account.user_id = user_id ? *user_id : "";
  account.email = email;
  account.token = server.sign_in(account.user_id);
  account.record = std::move(record);
  account.record.user_id = account.user_id;
  return account;
}

// Each member gets its own random wrapped key; a failed add marks the test failed and returns an
// empty id.
std::string ServerTest::add_vault(
    const std::vector<std::pair<const TestAccount*, std::string>>& members) {
  Vault vault;
  vault.meta = sealed(20);
  for (const auto& [account, role] : members) {
    vault.members.push_back({account->user_id, role, wrapped_key()});
  }
  auto id = server.add_vault(std::move(vault));
  EXPECT_TRUE(id) << (id ? "" : id.error());
  return id ? *id : "";
}

// An empty item gives the feed path, and any other gives that one item's path.
std::string ServerTest::items_path(const std::string& vault, const std::string& item) {
  return "/v1/vaults/" + vault + "/items" + (item.empty() ? "" : "/" + item);
}

}  // namespace larkspire::testing
