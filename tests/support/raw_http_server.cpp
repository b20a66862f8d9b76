#include "support/raw_http_server.hpp"

#include <chrono>
#include <thread>

#include "support/socket_stream.hpp"
#include "support/sockets.hpp"

namespace larkspire::testing {
namespace {

constexpr int kMaxRequestsPerConnection = 100;
constexpr std::size_t kMaxBodyBytes = 64 * 1024 * 1024;
// A kept-alive connection holds a worker while it waits for its next request, for seconds: with
// cpp-httplib's eight, a few clients' idle connections hold up every new one.
constexpr std::size_t kWorkers = 64;

// The connection whose request the current thread is handling.
thread_local SocketStream* current_stream = nullptr;

// Headers that cpp-httplib adds to every parsed request itself.
bool is_added_by_httplib(const std::string& name) {
  return name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" ||
         name == "LOCAL_PORT";
}

LoggedRequest to_logged(const httplib::Request& request) {
  LoggedRequest out;
  out.port = request.local_port;
  out.method = request.method;
  std::string_view target = request.target;
  std::size_t question = target.find('?');
  out.path = std::string(target.substr(0, question));
  if (question != std::string_view::npos) out.query = std::string(target.substr(question + 1));
  for (const auto& [name, value] : request.headers) {
    if (!is_added_by_httplib(name)) out.headers.emplace_back(name, value);
  }
  out.body = core::SecretString(request.body);
  return out;
}

// cpp-httplib's server with its connection loop replaced: the loop hands each connection's
// stream to the handlers, which write their answers to it directly.
class StreamServer final : public httplib::Server {
 public:
  // cpp-httplib listens with a backlog of 5: connections beyond it wait a second to be tried
  // again. Listening again only changes the backlog.
  bool widen_backlog() { return ::listen(svr_sock_, SOMAXCONN) == 0; }

 private:
  bool process_and_close_socket(socket_t sock) override {
    SocketStream stream(sock, svr_sock_);
    bool ok = true;
    for (int served = 0; served < kMaxRequestsPerConnection && stream.wait_for_request();
         ++served) {
      stream.begin_request();
      bool closed = false;
      current_stream = &stream;
      ok = process_request(stream, false, closed, {});
      current_stream = nullptr;
      if (!ok || closed || stream.closing()) break;
    }
    ::shutdown(sock, kShutBoth);
    close_socket(sock);
    return ok;
  }
};

}  // namespace

class RawHttpServer::Impl {
 public:
  Impl(Handler handler, RefusalObserver refused) : handler_(std::move(handler)) {
    auto handle = [this](const httplib::Request& request, httplib::Response& response) {
      SocketStream* stream = current_stream;
      handler_(to_logged(request), *stream);
      stream->discard_writes();
      response.status = 200;  // keeps cpp-httplib's error handler out of it
    };
    server_.Get(".*", handle);
    server_.Post(".*", handle);
    server_.Put(".*", handle);
    server_.Delete(".*", handle);
    server_.Patch(".*", handle);
    server_.Options(".*", handle);
    server_.set_error_handler(httplib::Server::HandlerWithResponse(
        [refused = std::move(refused)](const httplib::Request& request,
                                       httplib::Response& response) {
          // What follows a request the HTTP layer could not read is not a request either.
          if (current_stream != nullptr) current_stream->close_after_answer();
          LoggedRequest logged = to_logged(request);
          logged.status = response.status;
          refused(std::move(logged));
          return httplib::Server::HandlerResponse::Unhandled;
        }));
    server_.set_payload_max_length(kMaxBodyBytes);
    server_.new_task_queue = [] { return new httplib::ThreadPool(kWorkers); };
  }

  ~Impl() { stop(); }

  core::Result<int, std::string> start(int port) {
    start_sockets();
    int bound = port == 0 ? server_.bind_to_any_port("127.0.0.1")
                          : (server_.bind_to_port("127.0.0.1", port) ? port : -1);
    if (bound <= 0 || !server_.widen_backlog()) {
      return core::fail("cannot listen on 127.0.0.1:" + std::to_string(port));
    }
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    // stop() does nothing until the accept loop runs, so wait for it.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!server_.is_running()) {
      if (std::chrono::steady_clock::now() > deadline) {
        return core::fail(std::string("the listener did not start"));
      }
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return bound;
  }

  void stop() {
    if (!thread_.joinable()) return;
    server_.stop();
    thread_.join();
  }

 private:
  Handler handler_;
  StreamServer server_;
  std::thread thread_;
};

RawHttpServer::RawHttpServer(Handler handler, RefusalObserver refused)
    : impl_(std::make_unique<Impl>(std::move(handler), std::move(refused))) {}

RawHttpServer::~RawHttpServer() = default;

core::Result<int, std::string> RawHttpServer::start(int port) {
  return impl_->start(port);
}

void RawHttpServer::stop() {
  impl_->stop();
}

}  // namespace larkspire::testing
