#pragma once
// The page-side interface, defined by a user script before any script of the page runs:
//
//   window.larkspireHost = {
//     invoke(name, args) -> Promise   resolves with the command's answer, rejects with its text
//     listen(event, handler) -> id    handler(payload) for each event of that name
//     unlisten(id)
//     name() -> Promise, version() -> Promise   the application's name and version
//   }
//
// Messages to the shell: {"kind":"invoke","name":...,"args":{...}}, {"kind":"app_name"},
// {"kind":"app_version"}; every reply is {"ok":true,"value":...} or {"ok":false,"error":"..."}.
// Events arrive through a function of the user script called with the event's name and its
// payload's JSON text as arguments.

#include <string_view>

namespace larkspire::desktop::gtk {

inline constexpr std::string_view kMessageHandler = "larkspire";

extern const char* const kHostScript;
// The body of the function called for each event; its arguments are `event` and `payload`.
extern const char* const kDeliverEventBody;

}  // namespace larkspire::desktop::gtk
