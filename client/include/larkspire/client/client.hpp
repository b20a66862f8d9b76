#pragma once
// The client object: the optional unlocked session, the HTTP client and the local store. Every
// operation of the client library is one of its methods; it is used by one caller at a time.

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "larkspire/client/client_error.hpp"
#include "larkspire/client/http_transport.hpp"
#include "larkspire/client/store.hpp"
#include "larkspire/core/crypto.hpp"
#include "larkspire/core/secret.hpp"

namespace larkspire::client {

// The unlocked state. Its key material is overwritten with zeros when it ends.
struct Session {
  std::string server;                       // normalized; the prefix of every request URL
  std::optional<core::SecretString> token;  // none after an offline unlock
  core::UnlockedKeys keys;
  core::DerivedKeys derived;
  bool is_admin = false;

  Session() = default;
  Session(Session&&) = default;
  Session& operator=(Session&&) = default;
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;
  ~Session() { wipe(); }

  // Zeroes the private key, the auth key and both halves of the derived keys; the public key
  // is no secret.
  void wipe();
};

class Client {
 public:
  // Builds the HTTP client with a 5 s connect timeout and a 30 s whole-request timeout. The
  // settings exist for tests.
  explicit Client(Store store, HttpSettings settings = {});
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  const std::optional<Session>& session() const { return session_; }
  std::optional<Session>& session() { return session_; }
  // Replaces the session; the one before is wiped.
  void set_session(Session session) { session_ = std::move(session); }
  // Locks: the session is wiped and released.
  void clear_session() { session_.reset(); }

  HttpClient& http() { return http_; }
  Store& store() { return store_; }

  // A request on the session's behalf: Locked without a session, Offline without a token (and
  // nothing is sent), else send_request with the session's server and token.
  ClientResult<nlohmann::json> api_request(HttpMethod method, std::string_view path,
                                           const std::optional<nlohmann::json>& body);

 private:
  std::optional<Session> session_;
  HttpClient http_;
  Store store_;
};

}  // namespace larkspire::client
