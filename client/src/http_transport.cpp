#include "larkspire/client/http_transport.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <mutex>

#include "ascii.hpp"
#include "curl_url.hpp"
#include "larkspire/client/curl_memory.hpp"
#include "redirect.hpp"
#include "secret_append.hpp"

namespace larkspire::client {

namespace {

using Clock = std::chrono::steady_clock;

// The leads of a transport error: before the answer's header block has ended, and after.
constexpr std::string_view kSendingLead = "error sending request: ";
constexpr std::string_view kReadingLead = "error reading response body: ";

std::string cancelled_text(std::string_view lead) {
  return std::string(lead) + std::string(kRequestCancelled);
}

std::string curl_text(const char* lead, CURLcode code) {
  return std::string(lead) + curl_easy_strerror(code);
}

bool is_cross_origin_secret(std::string_view name) {
  for (const char* secret :
       {"authorization", "cookie", "cookie2", "proxy-authorization", "www-authenticate"}) {
    if (ascii_iequals(name, secret)) return true;
  }
  return false;
}

// Header lists hold the bearer token: they are wiped before curl frees them.
class HeaderList {
 public:
  HeaderList() = default;
  HeaderList(const HeaderList&) = delete;
  HeaderList& operator=(const HeaderList&) = delete;
  ~HeaderList() {
    for (curl_slist* node = list_; node != nullptr; node = node->next) {
      core::wipe_bytes(node->data, std::strlen(node->data));
    }
    curl_slist_free_all(list_);
  }

  bool add(std::string_view name, std::string_view value) {
    core::SecretString line;
    line.reserve(name.size() + value.size() + 2);
    line.append(name);
    // curl removes a header given as "Name:"; "Name;" sends it with an empty value.
    if (value.empty()) {
      line.append(";");
    } else {
      line.append(": ");
      line.append(value);
    }
    return append(line.c_str());
  }
  // Suppresses a header that curl would add by itself.
  bool remove(std::string_view name) { return append((std::string(name) + ":").c_str()); }

  curl_slist* get() const { return list_; }

 private:
  bool append(const char* line) {
    curl_slist* grown = curl_slist_append(list_, line);
    if (grown == nullptr) return false;
    list_ = grown;
    return true;
  }
  curl_slist* list_ = nullptr;
};

// "64 MiB", or the byte count when it is no whole number of MiB.
std::string size_text(std::size_t bytes) {
  constexpr std::size_t kMiB = std::size_t{1} << 20;
  if (bytes >= kMiB && bytes % kMiB == 0) return std::to_string(bytes / kMiB) + " MiB";
  return std::to_string(bytes) + " bytes";
}

// A Content-Length value; none when it is not plain decimal digits. Values past the range
// saturate.
std::optional<std::uint64_t> declared_length(std::string_view value) {
  if (value.empty()) return std::nullopt;
  std::uint64_t length = 0;
  for (char c : value) {
    if (c < '0' || c > '9') return std::nullopt;
    auto digit = static_cast<std::uint64_t>(c - '0');
    if (length > (UINT64_MAX - digit) / 10) return UINT64_MAX;
    length = length * 10 + digit;
  }
  return length;
}

// What one hop collects while curl runs.
struct Transfer {
  explicit Transfer(std::size_t max_body) : max_body(max_body) {}

  HttpResponse response;
  bool headers_complete = false;  // the final answer's header block has ended
  std::size_t max_body;
  bool too_large = false;  // the answer said or showed that its body exceeds max_body

  static size_t on_body(char* data, size_t size, size_t count, void* self) {
    auto* transfer = static_cast<Transfer*>(self);
    std::size_t bytes = size * count;
    core::SecretString& body = transfer->response.body;
    if (bytes > transfer->max_body - body.size()) {
      transfer->too_large = true;
      return 0;  // curl ends the transfer with a write error
    }
    append_wiping(body, data, bytes);
    return bytes;
  }

  static size_t on_header(char* data, size_t size, size_t count, void* self) {
    bool go_on = static_cast<Transfer*>(self)->header_line(std::string_view(data, size * count));
    return go_on ? size * count : 0;
  }

  // False to end the transfer.
  bool header_line(std::string_view line) {
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    if (line.rfind("HTTP/", 0) == 0) {
      // A new answer starts (after a 1xx one): only the last block counts.
      response.headers.clear();
      headers_complete = false;
      auto space = line.find(' ');
      response.status = 0;
      if (space != std::string_view::npos) {
        for (char c : line.substr(space + 1, 3)) {
          if (c < '0' || c > '9') break;
          response.status = response.status * 10 + static_cast<unsigned>(c - '0');
        }
      }
      return true;
    }
    if (line.empty()) {
      if (response.status >= 200) {
        headers_complete = true;
        return body_fits();
      }
      return true;
    }
    if (is_ascii_blank(line.front())) {
      // An obsolete folded continuation of the previous header.
      if (!response.headers.empty()) {
        auto& value = response.headers.back().value;
        value.append(" ");
        value.append(trim_ascii_blanks(line));
      }
      return true;
    }
    auto colon = line.find(':');
    if (colon == std::string_view::npos) return true;
    response.headers.push_back({std::string(line.substr(0, colon)),
                                core::SecretString(trim_ascii_blanks(line.substr(colon + 1)))});
    return true;
  }

  // An answer whose declared length is over the bound is refused before its body; one within it
  // gets its whole buffer at once, so that the body is never copied while it grows.
  bool body_fits() {
    if (response.header("transfer-encoding")) return true;  // the length is not declared
    auto text = response.header("content-length");
    auto length = text ? declared_length(*text) : std::nullopt;
    if (!length) return true;
    if (*length > max_body) {
      too_large = true;
      return false;
    }
    response.body.reserve(static_cast<std::size_t>(*length));
    return true;
  }
};

// How a transfer on the multi handle ended.
struct TransferEnd {
  CURLcode code = CURLE_OK;
  CURLMcode multi = CURLM_OK;
  bool cancelled = false;
};

// The request as it stands on the current hop of the redirect chain.
struct Hop {
  HttpMethod method;
  ParsedUrl url;
  std::vector<HttpHeader> headers;
  const core::SecretString* body;  // null for none
  AnswerBound bound;
};

}  // namespace

const char* http_method_text(HttpMethod method) {
  switch (method) {
    case HttpMethod::Get:
      return "GET";
    case HttpMethod::Post:
      return "POST";
    case HttpMethod::Put:
      return "PUT";
    case HttpMethod::Delete:
      return "DELETE";
  }
  return "GET";
}

bool is_cancelled(std::string_view error) {
  return error == cancelled_text(kSendingLead) || error == cancelled_text(kReadingLead);
}

std::optional<std::string_view> HttpResponse::header(std::string_view name) const {
  for (auto it = headers.rbegin(); it != headers.rend(); ++it) {
    if (ascii_iequals(it->name, name)) return std::string_view(it->value);
  }
  return std::nullopt;
}

// The easy handle is driven through a multi handle of its own, which keeps the connection cache
// and can be woken from another thread when cancellation is raised.
struct HttpClient::Handle {
  CURL* easy = nullptr;
  CURLM* multi = nullptr;
  ~Handle() {
    if (easy != nullptr) curl_easy_cleanup(easy);
    if (multi != nullptr) curl_multi_cleanup(multi);
  }

  core::TextResult<HttpResponse> perform(const Hop& hop, const HttpSettings& settings,
                                         Clock::time_point deadline,
                                         const std::atomic<int>* cancels);
  TransferEnd run(const std::atomic<int>* cancels);
};

HttpClient::HttpClient(HttpSettings settings) : settings_(std::move(settings)) {
  curl_global_setup();
  auto handle = std::make_unique<Handle>();
  handle->easy = curl_easy_init();
  handle->multi = curl_multi_init();
  if (handle->easy != nullptr && handle->multi != nullptr) handle_ = std::move(handle);
}

HttpClient::~HttpClient() = default;

void HttpClient::raise_cancel() {
  cancels_.fetch_add(1);
  if (handle_) curl_multi_wakeup(handle_->multi);
}

void HttpClient::lower_cancel() {
  cancels_.fetch_sub(1);
}

TransferEnd HttpClient::Handle::run(const std::atomic<int>* cancels) {
  TransferEnd end;
  end.multi = curl_multi_add_handle(multi, easy);
  if (end.multi != CURLM_OK) return end;
  for (;;) {
    if (cancels != nullptr && cancels->load() > 0) {
      end.cancelled = true;
      break;
    }
    int running = 0;
    end.multi = curl_multi_perform(multi, &running);
    if (end.multi != CURLM_OK) break;
    if (running == 0) {
      int left = 0;
      while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
        if (message->msg == CURLMSG_DONE && message->easy_handle == easy) {
          end.code = message->data.result;
        }
      }
      break;
    }
    // curl shortens the wait to its own next timer; a raised cancellation wakes it.
    end.multi = curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
    if (end.multi != CURLM_OK) break;
  }
  // Mid-transfer this closes the connection.
  curl_multi_remove_handle(multi, easy);
  return end;
}

core::TextResult<HttpResponse> HttpClient::Handle::perform(const Hop& hop,
                                                           const HttpSettings& settings,
                                                           Clock::time_point deadline,
                                                           const std::atomic<int>* cancels) {
  if (cancels != nullptr && cancels->load() > 0) {
    return core::fail(cancelled_text(kSendingLead));
  }
  auto remaining = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  if (remaining.count() <= 0) {
    return core::fail(curl_text("error sending request: ", CURLE_OPERATION_TIMEDOUT));
  }
  auto connect = std::min(settings.connect_timeout, remaining);

  // Nothing of an earlier request survives but the connection cache.
  curl_easy_reset(easy);
  HeaderList headers;
  bool ok = headers.add("Accept", "*/*");
  bool has_content_type = false;
  for (const auto& header : hop.headers) {
    if (ascii_iequals(header.name, "accept")) continue;
    if (ascii_iequals(header.name, "content-type")) has_content_type = true;
    ok = ok && headers.add(header.name, header.value);
  }
  // No curl default Content-Type, and no "Expect: 100-continue" wait before large bodies.
  if (!has_content_type) ok = ok && headers.remove("Content-Type");
  ok = ok && headers.remove("Expect");
  if (!ok) return core::fail(std::string("error sending request: out of memory"));

  std::string proxy = proxy_for(hop.url.scheme, hop.url.host, settings.environment);
  Transfer transfer(hop.bound == AnswerBound::ItemPage ? settings.max_item_page_bytes
                                                       : settings.max_answer_bytes);
  curl_easy_setopt(easy, CURLOPT_URL, hop.url.text.c_str());
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(easy, CURLOPT_PROXY, proxy.c_str());
  curl_easy_setopt(easy, CURLOPT_NOPROXY, "");
  curl_easy_setopt(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(connect.count()));
  curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(remaining.count()));
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Transfer::on_body);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, &transfer);
  curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &Transfer::on_header);
  curl_easy_setopt(easy, CURLOPT_HEADERDATA, &transfer);
  // curl sends a request again, unasked, when a reused connection dies before the answer. A
  // write that the server may already have carried out must go once only, so it takes a new
  // connection, which curl never retries.
  if (hop.method != HttpMethod::Get) curl_easy_setopt(easy, CURLOPT_FRESH_CONNECT, 1L);

  switch (hop.method) {
    case HttpMethod::Get:
      curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
      break;
    case HttpMethod::Post:
      curl_easy_setopt(easy, CURLOPT_POST, 1L);
      break;
    case HttpMethod::Put:
    case HttpMethod::Delete:
      curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, http_method_text(hop.method));
      break;
  }
  if (hop.body != nullptr || hop.method == HttpMethod::Post) {
    // A POST without a body still says "Content-Length: 0".
    static const char kEmpty[] = "";
    const char* data = hop.body != nullptr ? hop.body->data() : kEmpty;
    curl_off_t size = hop.body != nullptr ? static_cast<curl_off_t>(hop.body->size()) : 0;
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, size);
    curl_easy_setopt(easy, CURLOPT_POSTFIELDS, data);
  }

  TransferEnd end = run(cancels);
  // The handle keeps pointers into this frame's objects: drop them before returning.
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, nullptr);
  curl_easy_setopt(easy, CURLOPT_POSTFIELDS, nullptr);
  const std::string lead(transfer.headers_complete ? kReadingLead : kSendingLead);
  if (end.cancelled) return core::fail(cancelled_text(lead));
  if (end.multi != CURLM_OK) return core::fail(lead + curl_multi_strerror(end.multi));
  if (transfer.too_large) {
    return core::fail(std::string(kAnswerTooLarge) + size_text(transfer.max_body));
  }
  if (end.code != CURLE_OK) return core::fail(curl_text(lead.c_str(), end.code));
  long status = 0;
  curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
  transfer.response.status = static_cast<unsigned>(status);
  return std::move(transfer.response);
}

core::TextResult<HttpResponse> HttpClient::send(const HttpRequest& request) {
  if (!handle_) return core::fail(std::string("error sending request: no HTTP handle"));
  auto url = parse_http_url(request.url);
  if (!url) return core::fail("error sending request: " + url.error());

  std::lock_guard lock(mutex_);
  const auto deadline = Clock::now() + settings_.total_timeout;
  Hop hop{request.method, std::move(*url), request.headers, request.body ? &*request.body : nullptr,
          request.bound};
  const std::atomic<int>* cancels = request.cancellable ? &cancels_ : nullptr;
  for (int redirects = 0;; ++redirects) {
    auto result = handle_->perform(hop, settings_, deadline, cancels);
    if (!result) return result;
    auto location = result->header("location");
    if (!is_redirect(result->status, location)) return result;
    if (redirects == kMaxRedirects) {
      return core::fail(std::string("error following redirect: too many redirects"));
    }

    auto step = LARKSPIRE_TRY(redirect_step(hop.method, hop.url.text, result->status, *location,
                                            request.same_origin_redirects));
    auto next = parse_http_url(step.url);
    if (!next) return core::fail("error following redirect: " + next.error());
    if (step.drop_credentials) {
      std::erase_if(hop.headers,
                    [](const HttpHeader& h) { return is_cross_origin_secret(h.name); });
    }
    if (step.drop_body) {
      hop.body = nullptr;
      std::erase_if(hop.headers,
                    [](const HttpHeader& h) { return ascii_iequals(h.name, "content-type"); });
    }
    hop.method = step.method;
    hop.url = std::move(*next);
  }
}

}  // namespace larkspire::client
