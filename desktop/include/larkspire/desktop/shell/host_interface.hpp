#pragma once
// The page-side interface that every shell defines before any script of the page runs:
//
//   window.larkspireHost = {
//     invoke(name, args) -> Promise   resolves with the command's answer, rejects with its text
//     listen(event, handler) -> id    handler(payload) for each event of that name
//     unlisten(id)
//     name() -> Promise, version() -> Promise   the application's name and version
//   }
//
// The requests it sends are those of page_request.hpp. How they travel is the shell's: each
// shell gives a transport, script text that defines `request(message)` (a promise of the reply's
// value, rejected with the error text) and that calls `dispatch(event, payload)` for each event
// it receives. `window.__larkspireDeliver(event, payloadText)` delivers an event given as JSON
// text.

#include <string>
#include <string_view>

namespace larkspire::desktop {

// The script over the transport, run once per document.
std::string host_script(std::string_view transport);

}  // namespace larkspire::desktop
