#pragma once
// The page's requests as every shell receives them, whatever carries them:
//   {"kind":"invoke","name":"...","args":{...}}   a command call, handed to the command handler
//   {"kind":"app_name"}, {"kind":"app_version"}   answered at once with the application's name
//                                                 and version
// Anything else is refused with kUnknownPageRequest.

#include <nlohmann/json.hpp>
#include <string_view>

#include "larkspire/desktop/shell/command_call.hpp"
#include "larkspire/desktop/shell/shell.hpp"

namespace larkspire::desktop {

inline constexpr std::string_view kUnknownPageRequest = "unknown request of the page";
// What the page receives instead of a command's answer that is not JSON.
inline constexpr std::string_view kInvalidAnswer = "the answer is not valid JSON";

struct PageIdentity {
  std::string_view name;
  std::string_view version;
};

// Answers the request through the responder, or hands it to the handler as a call. The request
// may carry secrets: its strings are wiped, and what the call needs is moved out first.
void route_page_request(nlohmann::json& request, Responder responder, const PageIdentity& identity,
                        const CommandHandler& handler);

}  // namespace larkspire::desktop
