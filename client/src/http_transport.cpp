#include "larkspire/client/http_transport.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <cstring>
#include <mutex>

#include "ascii.hpp"
#include "curl_url.hpp"
#include "larkspire/client/redirect.hpp"
#include "secret_append.hpp"

namespace larkspire::client {

namespace {

using Clock = std::chrono::steady_clock;

void global_init_once() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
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

// What one hop collects while curl runs.
struct Transfer {
  HttpResponse response;
  bool headers_complete = false;  // the final answer's header block has ended

  static size_t on_body(char* data, size_t size, size_t count, void* self) {
    auto* transfer = static_cast<Transfer*>(self);
    append_wiping(transfer->response.body, data, size * count);
    return size * count;
  }

  static size_t on_header(char* data, size_t size, size_t count, void* self) {
    static_cast<Transfer*>(self)->header_line(std::string_view(data, size * count));
    return size * count;
  }

  void header_line(std::string_view line) {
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
      return;
    }
    if (line.empty()) {
      if (response.status >= 200) headers_complete = true;
      return;
    }
    if (is_ascii_blank(line.front())) {
      // An obsolete folded continuation of the previous header.
      if (!response.headers.empty()) {
        auto& value = response.headers.back().value;
        value.append(" ");
        value.append(trim_ascii_blanks(line));
      }
      return;
    }
    auto colon = line.find(':');
    if (colon == std::string_view::npos) return;
    response.headers.push_back({std::string(line.substr(0, colon)),
                                core::SecretString(trim_ascii_blanks(line.substr(colon + 1)))});
  }
};

// The request as it stands on the current hop of the redirect chain.
struct Hop {
  HttpMethod method;
  ParsedUrl url;
  std::vector<HttpHeader> headers;
  const core::SecretString* body;  // null for none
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

std::optional<std::string_view> HttpResponse::header(std::string_view name) const {
  for (auto it = headers.rbegin(); it != headers.rend(); ++it) {
    if (ascii_iequals(it->name, name)) return std::string_view(it->value);
  }
  return std::nullopt;
}

struct HttpClient::Handle {
  CURL* easy = nullptr;
  ~Handle() {
    if (easy != nullptr) curl_easy_cleanup(easy);
  }

  HttpResult perform(const Hop& hop, const HttpSettings& settings, Clock::time_point deadline);
};

HttpClient::HttpClient(HttpSettings settings) : settings_(std::move(settings)) {
  global_init_once();
  auto handle = std::make_unique<Handle>();
  handle->easy = curl_easy_init();
  if (handle->easy != nullptr) handle_ = std::move(handle);
}

HttpClient::~HttpClient() = default;

HttpResult HttpClient::Handle::perform(const Hop& hop, const HttpSettings& settings,
                                       Clock::time_point deadline) {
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
  Transfer transfer;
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

  CURLcode code = curl_easy_perform(easy);
  // The handle keeps pointers into this frame's objects: drop them before returning.
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, nullptr);
  curl_easy_setopt(easy, CURLOPT_POSTFIELDS, nullptr);
  if (code != CURLE_OK) {
    const char* lead =
        transfer.headers_complete ? "error reading response body: " : "error sending request: ";
    return core::fail(curl_text(lead, code));
  }
  long status = 0;
  curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
  transfer.response.status = static_cast<unsigned>(status);
  return std::move(transfer.response);
}

HttpResult HttpClient::send(const HttpRequest& request) {
  if (!handle_) return core::fail(std::string("error sending request: no HTTP handle"));
  auto url = parse_http_url(request.url);
  if (!url) return core::fail("error sending request: " + url.error());

  std::lock_guard lock(mutex_);
  const auto deadline = Clock::now() + settings_.total_timeout;
  Hop hop{request.method, std::move(*url), request.headers,
          request.body ? &*request.body : nullptr};
  for (int redirects = 0;; ++redirects) {
    auto result = handle_->perform(hop, settings_, deadline);
    if (!result) return result;
    auto location = result->header("location");
    if (!is_redirect(result->status, location)) return result;
    if (redirects == kMaxRedirects) {
      return core::fail(std::string("error following redirect: too many redirects"));
    }

    auto step = redirect_step(hop.method, hop.url.text, result->status, *location);
    if (!step) return core::fail(std::move(step).error());
    auto next = parse_http_url(step->url);
    if (!next) return core::fail("error following redirect: " + next.error());
    if (step->drop_credentials) {
      std::erase_if(hop.headers,
                    [](const HttpHeader& h) { return is_cross_origin_secret(h.name); });
    }
    if (step->drop_body) {
      hop.body = nullptr;
      std::erase_if(hop.headers,
                    [](const HttpHeader& h) { return ascii_iequals(h.name, "content-type"); });
    }
    hop.method = step->method;
    hop.url = std::move(*next);
  }
}

}  // namespace larkspire::client
