#include "support/fake_server.hpp"

#include <algorithm>
#include <cstdio>
#include <thread>

#include "support/open_connections.hpp"
#include "support/routes.hpp"
#include "support/wire_formats.hpp"

namespace larkspire::testing {
namespace {

constexpr std::string_view kHopPrefix = "/__redirect/";

std::string target_of(const LoggedRequest& request) {
  return request.query.empty() ? request.path : request.path + "?" + request.query;
}

bool asks_to_close(const LoggedRequest& request) {
  return equals_ignoring_case(request.header("Connection").value_or(""), "close");
}

template <typename T>
core::TextResult<T> seeded(ApiResult<T> result) {
  if (!result) return core::fail(std::move(result).error().message);
  return std::move(*result);
}

}  // namespace

FakeServer::FakeServer(ServerSettings settings) : state_(std::move(settings)) {}

FakeServer::~FakeServer() {
  stop();
}

std::unique_ptr<RawHttpServer> FakeServer::make_listener(Listener listener) {
  return std::make_unique<RawHttpServer>(
      [this, listener](LoggedRequest request, Connection& connection) {
        handle(std::move(request), connection, listener);
      },
      [this](LoggedRequest request) { log(std::move(request)); });
}

core::Result<core::Ok, std::string> FakeServer::start() {
  std::lock_guard lock(listeners_mutex_);
  if (main_) return core::fail(std::string("the server is already running"));
  {
    std::lock_guard stop_lock(stop_mutex_);
    stopping_ = false;
  }
  main_ = make_listener(Listener::Main);
  auto port = main_->start(settings().port);
  if (!port) {
    main_.reset();
    return core::fail(std::move(port).error());
  }
  port_ = *port;
  return core::Ok{};
}

void FakeServer::stop() {
  {
    std::lock_guard lock(stop_mutex_);
    stopping_ = true;
  }
  stop_signal_.notify_all();
  std::unique_ptr<RawHttpServer> main;
  std::unique_ptr<RawHttpServer> second;
  {
    std::lock_guard lock(listeners_mutex_);
    main = std::move(main_);
    second = std::move(second_);
  }
  // Outside the lock: handlers that are still running may ask for second_url().
  if (second) second->stop();
  if (main) main->stop();
}

void FakeServer::release_delayed_answers() {
  {
    std::lock_guard lock(stop_mutex_);
    ++releases_;
  }
  stop_signal_.notify_all();
}

bool FakeServer::wait_until_connections_closed(std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (true) {
    std::size_t open = open_connections_to(port_);
    {
      std::lock_guard lock(listeners_mutex_);
      if (second_) open += open_connections_to(second_port_);
    }
    if (open == 0) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

std::string FakeServer::url() const {
  return "http://127.0.0.1:" + std::to_string(port_);
}

std::string FakeServer::second_url() {
  {
    std::lock_guard lock(stop_mutex_);
    if (stopping_) return {};
  }
  std::lock_guard lock(listeners_mutex_);
  if (!second_) {
    second_ = make_listener(Listener::Second);
    auto port = second_->start(0);
    if (!port) {
      second_.reset();
      return {};
    }
    second_port_ = *port;
  }
  return "http://127.0.0.1:" + std::to_string(second_port_);
}

ServerSettings FakeServer::settings() const {
  std::lock_guard lock(mutex_);
  return state_.settings();
}

void FakeServer::set_settings(ServerSettings settings) {
  std::lock_guard lock(mutex_);
  settings.port = state_.settings().port;
  state_.set_settings(std::move(settings));
}

void FakeServer::handle(LoggedRequest request, Connection& connection, Listener listener) {
  arrivals_.fetch_add(1);
  std::optional<Fault> fault;
  bool hop = request.path.compare(0, kHopPrefix.size(), kHopPrefix) == 0;
  if (listener == Listener::Main && !hop) fault = faults_.take(request.method, request.path);
  if (fault && fault->before) fault->before();
  if (fault && fault->delay.count() > 0) {
    std::unique_lock lock(stop_mutex_);
    const std::uint64_t releases = releases_;
    stop_signal_.wait_for(lock, fault->delay, [&] { return stopping_ || releases_ != releases; });
  }
  HttpAnswer answer = hop ? redirect_hop(request) : this->answer(request, fault);
  bool dropped = fault && fault->drop == Drop::BeforeHeaders;
  request.status = dropped ? 0 : answer.status;
  Delivery delivery{asks_to_close(request), request.method == "HEAD"};
  // Logged before it is sent, so that a client that has its answer finds it in the log.
  log(std::move(request));
  send(connection, answer, fault, delivery);
}

HttpAnswer FakeServer::answer(const LoggedRequest& request, const std::optional<Fault>& fault) {
  if (fault && fault->redirects > 0) {
    return redirect(fault->redirect_status, fault->redirects - 1, fault->redirect_to_second,
                    target_of(request));
  }
  HttpAnswer out;
  if (fault && fault->status) {
    out = {*fault->status, fault->body, "application/json", {}, false};
  } else {
    std::lock_guard lock(mutex_);
    out = answer_api_request(state_, request);
  }
  if (fault) shape_answer(out, *fault);
  return out;
}

// A hop of a redirect chain: "/__redirect/{status}-{remaining}-{m|s}{original target}".
HttpAnswer FakeServer::redirect_hop(const LoggedRequest& request) {
  std::string_view rest = std::string_view(request.path).substr(kHopPrefix.size());
  std::size_t slash = rest.find('/');
  std::string_view spec = rest.substr(0, slash);
  int status = 0;
  int remaining = 0;
  char where = 0;
  if (slash == std::string_view::npos ||
      std::sscanf(std::string(spec).c_str(), "%d-%d-%c", &status, &remaining, &where) != 3) {
    return error_answer({404, "no such route: " + request.method + " " + request.path});
  }
  LoggedRequest original = request;
  original.path = std::string(rest.substr(slash));
  if (remaining > 0) return redirect(status, remaining - 1, where == 's', target_of(original));
  std::lock_guard lock(mutex_);
  return answer_api_request(state_, original);
}

HttpAnswer FakeServer::redirect(int status, int remaining, bool to_second,
                                const std::string& target) {
  std::string location;
  if (remaining == 0 && to_second) {
    location = second_url() + target;
  } else {
    location = url() + std::string(kHopPrefix) + std::to_string(status) + "-" +
               std::to_string(remaining) + "-" + (to_second ? "s" : "m") + target;
  }
  HttpAnswer out = empty_answer(status);
  out.headers.emplace_back("Location", std::move(location));
  return out;
}

void FakeServer::send(Connection& connection, const HttpAnswer& answer,
                      const std::optional<Fault>& fault, Delivery delivery) {
  Drop drop = fault ? fault->drop : Drop::None;
  bool truncated = fault && fault->truncate_after;
  std::size_t body_bytes = answer.body.size();
  if (truncated) body_bytes = std::min(*fault->truncate_after, body_bytes);
  if (drop == Drop::AfterHeaders || delivery.head_only) body_bytes = 0;

  bool close =
      answer.close_connection || delivery.close_requested || drop != Drop::None || truncated;
  if (close) connection.close_after_answer();
  if (drop == Drop::BeforeHeaders) return;
  // Content-Length always tells the whole body, also when less of it is sent.
  std::string bytes = answer_head(answer, answer.body.size(), close);
  bytes.append(answer.body, 0, body_bytes);
  connection.send(bytes);
}

void FakeServer::log(LoggedRequest request) {
  std::lock_guard lock(mutex_);
  if (state_.settings().keep_request_log) log_.push_back(std::move(request));
}

std::vector<LoggedRequest> FakeServer::requests() const {
  std::lock_guard lock(mutex_);
  return log_;
}

void FakeServer::clear_requests() {
  std::lock_guard lock(mutex_);
  log_.clear();
}

core::TextResult<std::string> FakeServer::add_account(Account account) {
  std::lock_guard lock(mutex_);
  return seeded(state_.seed_account(std::move(account)));
}

std::string FakeServer::sign_in(const std::string& user_id) {
  std::lock_guard lock(mutex_);
  return state_.seed_token(user_id);
}

void FakeServer::revoke_tokens(const std::string& user_id) {
  std::lock_guard lock(mutex_);
  state_.revoke_tokens(user_id);
}

std::string FakeServer::add_invite(
    std::optional<std::chrono::system_clock::time_point> expires_at) {
  std::lock_guard lock(mutex_);
  return state_.seed_invite(expires_at);
}

core::TextResult<std::string> FakeServer::add_vault(Vault vault) {
  std::lock_guard lock(mutex_);
  return seeded(state_.seed_vault(std::move(vault)));
}

core::TextResult<core::Ok> FakeServer::add_member(const std::string& vault_id, Member member) {
  std::lock_guard lock(mutex_);
  return seeded(state_.seed_member(vault_id, std::move(member)));
}

core::TextResult<std::int64_t> FakeServer::put_item(const std::string& vault_id,
                                                    const std::string& item_id,
                                                    std::optional<Bytes> blob) {
  std::lock_guard lock(mutex_);
  return seeded(state_.seed_item(vault_id, item_id, std::move(blob)));
}

std::optional<Account> FakeServer::account(const std::string& email_or_user_id) const {
  std::lock_guard lock(mutex_);
  return state_.account(email_or_user_id);
}

std::optional<Vault> FakeServer::vault(const std::string& vault_id) const {
  std::lock_guard lock(mutex_);
  return state_.vault(vault_id);
}

std::vector<std::string> FakeServer::vault_ids() const {
  std::lock_guard lock(mutex_);
  return state_.vault_ids();
}

std::vector<Invite> FakeServer::invites() const {
  std::lock_guard lock(mutex_);
  return state_.invites();
}

}  // namespace larkspire::testing
