#pragma once
// The page host's line protocol. In, one JSON object a line:
//   {"id":N,"cmd":"NAME","args":{...}}        a command of the page ("args" missing: {})
//   {"id":N,"control":"NAME","args":{...}}    a control: what a person does outside the page
// Out, one JSON object a line:
//   {"id":N,"ok":true,"value":...}  {"id":N,"ok":false,"error":"TEXT"}
//   {"event":"NAME","payload":...}
// A line that is not such a request is answered with its id when it has a readable one, else
// with "id":null.

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "larkspire/core/result.hpp"
#include "larkspire/core/secret.hpp"
#include "larkspire/desktop/shell/command_call.hpp"

namespace larkspire::testing {

struct PageRequest {
  nlohmann::json id;  // an integer
  bool control = false;
  std::string name;
  desktop::WipedJson args;  // an object
};

struct BadLine {
  nlohmann::json id;  // null unless the line had a readable id
  std::string error;
};

core::Result<PageRequest, BadLine> parse_request_line(std::string_view line);

core::SecretString reply_line(const nlohmann::json& id, const desktop::CommandReply& reply);
core::SecretString event_line(std::string_view event, std::string_view payload_json);

}  // namespace larkspire::testing
