#pragma once
// The fake account server: a real, stateful implementation of the server API for tests and for
// the program larkspire-devserver, strict about every request so that client bugs show, with
// injectable faults and a log of every request it received.
//
//   FakeServer server;
//   ASSERT_TRUE(server.start());
//   auto user = server.add_account(account).value();
//   ... client calls server.url() ...
//   EXPECT_EQ(server.vault(id)->key_version, 2);

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "larkspire/core/result.hpp"
#include "support/faults.hpp"
#include "support/raw_http_server.hpp"
#include "support/server_records.hpp"
#include "support/server_state.hpp"

namespace larkspire::testing {

class FakeServer {
 public:
  explicit FakeServer(ServerSettings settings = {});
  ~FakeServer();
  FakeServer(const FakeServer&) = delete;
  FakeServer& operator=(const FakeServer&) = delete;

  // Listens on 127.0.0.1 at the settings' port (0: any free one).
  core::Result<core::Ok, std::string> start();
  void stop();
  int port() const { return port_; }
  std::string url() const;  // "http://127.0.0.1:{port}"
  // A second listener on another port with the same state and no faults, started on first use
  // (redirect faults lead there); empty when it cannot listen.
  std::string second_url();

  ServerSettings settings() const;
  void set_settings(ServerSettings settings);  // the port is kept once started

  // Seeding: state as if earlier requests had made it, without their checks.
  core::TextResult<std::string> add_account(Account account);  // the user id
  std::string sign_in(const std::string& user_id);  // a bearer token; "" for no such user
  void revoke_tokens(const std::string& user_id);
  std::string add_invite(std::optional<std::chrono::system_clock::time_point> expires_at = {});
  core::TextResult<std::string> add_vault(Vault vault);  // the vault id
  core::TextResult<core::Ok> add_member(const std::string& vault_id, Member member);
  // Stores a blob as a new revision, or with nullopt a deletion; answers the revision.
  core::TextResult<std::int64_t> put_item(const std::string& vault_id, const std::string& item_id,
                                          std::optional<Bytes> blob);

  // Inspection.
  std::optional<Account> account(const std::string& email_or_user_id) const;
  std::optional<Vault> vault(const std::string& vault_id) const;
  std::vector<std::string> vault_ids() const;
  std::vector<Invite> invites() const;

  void add_fault(Fault fault) { faults_.add(std::move(fault)); }
  void clear_faults() { faults_.clear(); }
  // Ends the delay of every answer held back by a fault now, as if its time had passed.
  void release_delayed_answers();

  // Waits until the server has closed every connection made to it: once its clients are gone,
  // every request it received has been answered. False when one is still open after the limit.
  bool wait_until_connections_closed(std::chrono::milliseconds limit);

  // Every request received, in order, with what was answered.
  std::vector<LoggedRequest> requests() const;
  void clear_requests();
  // How many requests have arrived so far, answered or not (a delayed one counts at once).
  std::size_t arrivals() const { return arrivals_.load(); }

 private:
  enum class Listener { Main, Second };

  void handle(LoggedRequest request, Connection& connection, Listener listener);
  HttpAnswer answer(const LoggedRequest& request, const std::optional<Fault>& fault);
  HttpAnswer redirect_hop(const LoggedRequest& request);
  HttpAnswer redirect(int status, int remaining, bool to_second, const std::string& target);
  void log(LoggedRequest request);
  struct Delivery {
    bool close_requested = false;  // the request said "Connection: close"
    bool head_only = false;        // a HEAD request
  };
  void send(Connection& connection, const HttpAnswer& answer, const std::optional<Fault>& fault,
            Delivery delivery);
  std::unique_ptr<RawHttpServer> make_listener(Listener listener);

  mutable std::mutex mutex_;  // the state and the log
  ServerState state_;
  std::vector<LoggedRequest> log_;
  FaultTable faults_;
  std::atomic<std::size_t> arrivals_{0};

  std::mutex stop_mutex_;
  std::condition_variable stop_signal_;
  bool stopping_ = false;
  std::uint64_t releases_ = 0;  // calls of release_delayed_answers

  std::mutex listeners_mutex_;
  std::unique_ptr<RawHttpServer> main_;
  std::unique_ptr<RawHttpServer> second_;
  int port_ = 0;
  int second_port_ = 0;
};

}  // namespace larkspire::testing
