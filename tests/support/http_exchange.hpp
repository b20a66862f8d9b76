#pragma once
// An answer as the fake server sends it, byte for byte.

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/api_error.hpp"

namespace larkspire::testing {

struct HttpAnswer {
  int status = 200;
  std::string body;
  std::optional<std::string> content_type;  // none: no Content-Type header at all
  std::vector<std::pair<std::string, std::string>> headers;
  bool close_connection = false;
};

inline HttpAnswer json_answer(int status, const nlohmann::json& value) {
  return {status,
          value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace),
          "application/json",
          {},
          false};
}
inline HttpAnswer error_answer(const ApiError& error) {
  return json_answer(error.status, nlohmann::json{{"error", error.message}});
}
inline HttpAnswer empty_answer(int status) {
  return {status, {}, std::nullopt, {}, false};
}

// The status line and headers, with "Content-Length" of `content_length` (none for statuses
// that carry no body) and "Connection: close" or "keep-alive".
std::string answer_head(const HttpAnswer& answer, std::size_t content_length, bool close);

}  // namespace larkspire::testing
