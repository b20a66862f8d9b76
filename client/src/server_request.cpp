#include "larkspire/client/server_request.hpp"

#include <ostream>
#include <streambuf>

#include "larkspire/client/text_decoding.hpp"
#include "larkspire/core/json_value.hpp"
#include "larkspire/core/unicode.hpp"
#include "secret_append.hpp"

namespace larkspire::client {

namespace {

bool stays_in_form_urlencoding(unsigned char byte) {
  return (byte >= '0' && byte <= '9') || (byte >= 'A' && byte <= 'Z') ||
         (byte >= 'a' && byte <= 'z') || byte == '*' || byte == '-' || byte == '.' || byte == '_';
}

// An output stream's buffer that appends to a secret text.
class SecretTextBuffer : public std::streambuf {
 public:
  explicit SecretTextBuffer(core::SecretString& text) : text_(text) {}

 protected:
  int_type overflow(int_type c) override {
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
      char byte = traits_type::to_char_type(c);
      append_wiping(text_, &byte, 1);
    }
    return traits_type::not_eof(c);
  }
  std::streamsize xsputn(const char* data, std::streamsize size) override {
    append_wiping(text_, data, static_cast<std::size_t>(size));
    return size;
  }

 private:
  core::SecretString& text_;
};

ClientError error_for_status(unsigned status, bool sent_token, const nlohmann::json& value,
                             std::string_view text) {
  switch (status) {
    case 401:
      return ClientError::of(sent_token ? ClientErrorKind::SessionExpired
                                        : ClientErrorKind::Unauthorized);
    case 403:
      return ClientError::of(ClientErrorKind::Forbidden);
    case 404:
      return ClientError::of(ClientErrorKind::NotFound);
    case 409:
      return ClientError::of(ClientErrorKind::Conflict);
    default:
      break;
  }
  const nlohmann::json& error = answer_member(value, "error");
  std::string message =
      error.is_string() ? error.get<std::string>() : std::string(core::trim_unicode(text));
  return ClientError::api(static_cast<std::uint16_t>(status), std::move(message));
}

}  // namespace

std::string normalize_server_url(std::string_view text) {
  std::string_view trimmed = core::trim_unicode(text);
  while (!trimmed.empty() && trimmed.back() == '/') trimmed.remove_suffix(1);
  return std::string(trimmed);
}

std::string form_urlencode(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    auto byte = static_cast<unsigned char>(c);
    if (stays_in_form_urlencoding(byte)) {
      out += c;
    } else if (byte == ' ') {
      out += '+';
    } else {
      out += '%';
      out += kHex[byte >> 4];
      out += kHex[byte & 0x0F];
    }
  }
  return out;
}

ClientResult<core::SecretString> json_body(const nlohmann::json& body) {
  // Written compactly, as dump() would, but into a buffer that wipes what it outgrows: a body can
  // hold the auth key.
  core::SecretString text;
  SecretTextBuffer buffer(text);
  std::ostream out(&buffer);
  out.exceptions(std::ios::badbit);  // a failed write is no shorter body
  try {
    out << body;
  } catch (const nlohmann::json::exception&) {
    return core::fail(ClientError::network("error building request: body is not UTF-8"));
  }
  return text;
}

ClientResult<nlohmann::json> read_answer(const HttpResponse& response, bool sent_token) {
  // Well-formed UTF-8 without a byte order mark decodes to itself: no copy of the body is made.
  core::SecretString decoded;
  std::string_view text = response.body;
  Encoding encoding = encoding_for_content_type(response.header("content-type"));
  if (encoding != Encoding::Utf8 || text.starts_with("\xEF\xBB\xBF") ||
      !core::is_well_formed_utf8(text)) {
    decoded = decode_text(response.body, encoding);
    text = decoded;
  }
  auto parsed = core::parse_json(text);
  nlohmann::json value = parsed ? std::move(*parsed) : nlohmann::json();
  if (response.status >= 200 && response.status <= 299) return value;
  ClientError error = error_for_status(response.status, sent_token, value, text);
  core::wipe_json_strings(value);
  return core::fail(std::move(error));
}

ClientResult<nlohmann::json> send_request(HttpClient& http, std::string_view server,
                                          std::string_view path, HttpMethod method,
                                          std::optional<std::string_view> token,
                                          const std::optional<nlohmann::json>& body,
                                          RequestOptions options) {
  HttpRequest request;
  request.method = method;
  request.bound = options.bound;
  request.cancellable = options.cancellable;
  request.url.reserve(server.size() + path.size());
  request.url.append(server).append(path);
  if (token) {
    core::SecretString value;
    value.reserve(7 + token->size());
    value.append("Bearer ").append(*token);
    request.headers.push_back({"Authorization", std::move(value)});
  }
  if (body) {
    auto text = LARKSPIRE_TRY(json_body(*body));
    request.body = std::move(text);
    request.headers.push_back({"Content-Type", core::SecretString("application/json")});
  }
  auto response = http.send(request);
  if (!response) {
    // The server did answer, with more than any answer of the API holds.
    if (response.error().starts_with(kAnswerTooLarge)) {
      return core::fail(ClientError::of(ClientErrorKind::BadResponse));
    }
    return core::fail(ClientError::network(std::move(response).error()));
  }
  return read_answer(*response, token.has_value());
}

const nlohmann::json& answer_member(const nlohmann::json& answer, std::string_view name) {
  static const nlohmann::json kNull;
  if (!answer.is_object()) return kNull;
  auto it = answer.find(name);
  return it == answer.end() ? kNull : *it;
}

}  // namespace larkspire::client
