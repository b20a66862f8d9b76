#include "larkspire/client/server_request.hpp"

#include <ostream>
#include <streambuf>

#include "larkspire/client/text_decoding.hpp"
#include "larkspire/core/json_record.hpp"
#include "larkspire/core/json_value.hpp"
#include "larkspire/core/unicode.hpp"
#include "secret_append.hpp"
#include "server_error_text.hpp"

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

ClientError error_for_status(unsigned status, bool sent_token, std::string_view text) {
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
  std::optional<std::string> error = answer_text_member(text, "error");
  std::string message =
      bounded_server_error(error ? std::string_view(*error) : core::trim_unicode(text));
  return ClientError::api(static_cast<std::uint16_t>(status), std::move(message));
}

bool is_success(unsigned status) {
  return status >= 200 && status <= 299;
}

// The body decoded by the answer's charset; none when it is that text already (well-formed UTF-8
// without a byte order mark), so that no copy of it is made.
std::optional<core::SecretString> decoded_body(const HttpResponse& response) {
  const std::string_view body = response.body;
  Encoding encoding = encoding_for_content_type(response.header("content-type"));
  if (encoding == Encoding::Utf8 && !body.starts_with("\xEF\xBB\xBF") &&
      core::is_well_formed_utf8(body)) {
    return std::nullopt;
  }
  return decode_text(body, encoding);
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
  const std::optional<core::SecretString> decoded = decoded_body(response);
  const std::string_view text =
      decoded ? std::string_view(*decoded) : std::string_view(response.body);
  if (!is_success(response.status)) {
    return core::fail(error_for_status(response.status, sent_token, text));
  }
  return parse_answer(text);
}

ClientResult<core::SecretString> read_answer_text(HttpResponse response, bool sent_token) {
  std::optional<core::SecretString> decoded = decoded_body(response);
  core::SecretString text = decoded ? std::move(*decoded) : std::move(response.body);
  core::SecretString().swap(response.body);  // a body that was decoded goes before it is read
  if (!is_success(response.status)) {
    return core::fail(error_for_status(response.status, sent_token, text));
  }
  return text;
}

ClientResult<nlohmann::json> send_request(HttpClient& http, std::string_view server,
                                          std::string_view path, HttpMethod method,
                                          std::optional<std::string_view> token,
                                          const std::optional<nlohmann::json>& body,
                                          RequestOptions options) {
  auto text = LARKSPIRE_TRY(send_request_text(http, server, path, method, token, body, options));
  return parse_answer(text);
}

ClientResult<core::SecretString> send_request_text(HttpClient& http, std::string_view server,
                                                   std::string_view path, HttpMethod method,
                                                   std::optional<std::string_view> token,
                                                   const std::optional<nlohmann::json>& body,
                                                   RequestOptions options) {
  HttpRequest request;
  request.method = method;
  request.bound = options.bound;
  request.cancellable = options.cancellable;
  request.same_origin_redirects = options.same_origin_redirects;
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
  return read_answer_text(std::move(*response), token.has_value());
}

nlohmann::json parse_answer(std::string_view text) {
  auto parsed = core::parse_json(text);
  return parsed ? std::move(*parsed) : nlohmann::json();
}

std::optional<std::string> answer_text_member(std::string_view answer, std::string_view name) {
  std::optional<std::string> member;
  auto read = core::read_json_document(answer, [&](core::JsonTextIn& in) {
    return in.object("an object", [&](std::string_view found, core::JsonTextIn& value) {
      if (found != name) return value.skip();
      // A later occurrence replaces an earlier one, also by a value that is not a text.
      if (member) core::wipe_string(*member);
      auto type = value.reader().peek();
      if (type && *type == core::JsonType::String) return value.text(member.emplace());
      member.reset();
      return value.skip();
    });
  });
  if (!read) {
    if (member) core::wipe_string(*member);
    return std::nullopt;
  }
  return member;
}

const nlohmann::json& answer_member(const nlohmann::json& answer, std::string_view name) {
  static const nlohmann::json kNull;
  if (!answer.is_object()) return kNull;
  auto it = answer.find(name);
  return it == answer.end() ? kNull : *it;
}

}  // namespace larkspire::client
