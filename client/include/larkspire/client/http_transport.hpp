#pragma once
// One HTTP exchange over libcurl: method, URL, headers and an optional body in; status, headers
// and body bytes out, or a short transport error text. Redirects and proxies are chosen here,
// never by curl itself.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "larkspire/client/proxy_env.hpp"
#include "larkspire/core/result.hpp"
#include "larkspire/core/secret.hpp"

namespace larkspire::client {

enum class HttpMethod { Get, Post, Put, Delete };

const char* http_method_text(HttpMethod method);

// Header values may carry a bearer token, so they wipe themselves.
struct HttpHeader {
  std::string name;
  core::SecretString value;
};

// Which of the settings' bounds an answer's body is held to.
enum class AnswerBound { Standard, ItemPage };

struct HttpRequest {
  HttpMethod method = HttpMethod::Get;
  std::string url;
  std::vector<HttpHeader> headers;  // Accept "*/*" is added to every request
  std::optional<core::SecretString> body;
  AnswerBound bound = AnswerBound::Standard;
  bool cancellable = false;  // true: stops while cancellation is raised
  // A body that carries a secret: a redirect to another scheme, host or port fails instead.
  bool same_origin_redirects = false;
};

struct HttpResponse {
  unsigned status = 0;
  std::vector<HttpHeader> headers;  // of the final answer, in arrival order
  core::SecretString body;

  // The value of the last header of that name (compared without regard to ASCII case).
  std::optional<std::string_view> header(std::string_view name) const;
};

struct HttpSettings {
  std::chrono::milliseconds connect_timeout{5000};
  // From sending the first request until the last body byte of the final answer, redirects
  // included.
  std::chrono::milliseconds total_timeout{30000};
  // Where proxy variables are read, afresh for every hop.
  EnvLookup environment = process_environment();
  // The most body bytes read of one answer; a longer one fails the request. An item page holds
  // all of a vault's changes at once, every other answer is small.
  std::size_t max_answer_bytes = std::size_t{64} << 20;
  std::size_t max_item_page_bytes = std::size_t{512} << 20;
};

// The error text of a cancelled request.
inline constexpr std::string_view kRequestCancelled = "request cancelled";

// Whether a transport error is that of a cancelled request, which was stopped here and not lost
// on the way.
bool is_cancelled(std::string_view error);

// The start of the error text of an answer whose body is over its bound; the bound follows
// ("... answer larger than 64 MiB").
inline constexpr std::string_view kAnswerTooLarge =
    "error reading response body: answer larger than ";

class HttpClient {
 public:
  static constexpr int kMaxRedirects = 10;

  explicit HttpClient(HttpSettings settings = {});
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  // False only when curl could not give a handle.
  bool valid() const { return handle_ != nullptr; }

  // A transport failure, e.g. "error sending request: Couldn't connect to server", never
  // contains a URL or a header value.
  core::TextResult<HttpResponse> send(const HttpRequest& request);

  // Cancellation, from any thread. While a raise is not yet matched by a lower, a cancellable
  // request in flight stops at once and a new one fails before it is sent, with the lead of
  // its stage and kRequestCancelled. Other requests do not notice it.
  void raise_cancel();
  void lower_cancel();
  bool cancel_raised() const { return cancels_.load() > 0; }

 private:
  struct Handle;
  HttpSettings settings_;
  std::unique_ptr<Handle> handle_;
  std::mutex mutex_;  // a curl handle serves one transfer at a time
  std::atomic<int> cancels_{0};
};

}  // namespace larkspire::client
