#pragma once
// The request layer to the account server: URL, bearer token, JSON body, answer decoding and the
// mapping of the HTTP status to a value or an error kind.

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "larkspire/client/client_error.hpp"
#include "larkspire/client/http_transport.hpp"
#include "larkspire/core/secret.hpp"
#include "larkspire/core/uuid.hpp"

namespace larkspire::client {

// The address without White_Space at either end and without trailing "/"s; nothing else changes.
std::string normalize_server_url(std::string_view text);

// Path slots: ids in hyphenated lower case, integers in signed decimal, and texts by the
// application/x-www-form-urlencoded byte serializer (letters, digits and "*-._" stay, a space
// becomes "+", every other byte "%XX").
inline std::string path_uuid(const core::Uuid& id) {
  return id.to_string();
}
inline std::string path_integer(std::int64_t value) {
  return std::to_string(value);
}
std::string form_urlencode(std::string_view text);

// A request body: compact, members in ascending byte order, UTF-8 kept, only the quotation mark,
// the reverse solidus and control characters escaped. Text that is not UTF-8 cannot be sent.
ClientResult<core::SecretString> json_body(const nlohmann::json& body);

// The answer's JSON value (null when the body does not parse) for a 2xx status; otherwise the
// error kind of the status. `sent_token` tells a 401 for the session from a failed sign-in.
ClientResult<nlohmann::json> read_answer(const HttpResponse& response, bool sent_token);
// As read_answer, but the answer stays its text, decoded by its charset, for the answer records'
// readers (api_records.hpp): the body itself when it is UTF-8 already, so that a large answer is
// never held twice.
ClientResult<core::SecretString> read_answer_text(HttpResponse response, bool sent_token);

// How a request is sent besides its method, path, token and body.
struct RequestOptions {
  AnswerBound bound = AnswerBound::Standard;
  bool cancellable = false;            // see HttpRequest::cancellable
  bool same_origin_redirects = false;  // see HttpRequest
};

// One request to `server` + `path`, with the token as "Bearer {}" when given and the body as
// application/json when given. Blocks until the answer has been read.
ClientResult<nlohmann::json> send_request(HttpClient& http, std::string_view server,
                                          std::string_view path, HttpMethod method,
                                          std::optional<std::string_view> token,
                                          const std::optional<nlohmann::json>& body,
                                          RequestOptions options = {});

// As send_request, with the answer as read_answer_text gives it; send_request parses it.
ClientResult<core::SecretString> send_request_text(HttpClient& http, std::string_view server,
                                                   std::string_view path, HttpMethod method,
                                                   std::optional<std::string_view> token,
                                                   const std::optional<nlohmann::json>& body,
                                                   RequestOptions options = {});

// An answer's text as one JSON value; null when it does not parse, an empty text included.
nlohmann::json parse_answer(std::string_view text);

// Member `name` of an answer; null when the answer is not an object or lacks it.
const nlohmann::json& answer_member(const nlohmann::json& answer, std::string_view name);
// The same member read from the answer's text, when it is a JSON text: none when the text is not
// one JSON object, lacks the member or holds something else there. Of a name given twice the
// later member counts.
std::optional<std::string> answer_text_member(std::string_view answer, std::string_view name);

}  // namespace larkspire::client
