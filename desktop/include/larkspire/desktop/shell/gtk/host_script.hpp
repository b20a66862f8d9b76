#pragma once
// The page-side interface of host_interface.hpp over WebKit's script message handler
// kMessageHandler: each request is posted there and its reply, {"ok":true,"value":...} or
// {"ok":false,"error":"..."}, resolves the promise that the post returns. Events arrive through
// a call of kDeliverEventBody with the event's name and its payload's JSON text as arguments.

#include <string>
#include <string_view>

namespace larkspire::desktop::gtk {

inline constexpr std::string_view kMessageHandler = "larkspire";

// The user script run at the start of each document.
const std::string& webkit_host_script();
// The body of the function called for each event; its arguments are `event` and `payload`.
extern const char* const kDeliverEventBody;

}  // namespace larkspire::desktop::gtk
