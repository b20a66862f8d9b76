#pragma once
// The server API: every route with the request checks common to all of them (Accept, body and
// Content-Type, bearer token, query, ids in the path) and its own body and semantics.

#include <string>
#include <vector>

#include "support/http_exchange.hpp"
#include "support/server_records.hpp"
#include "support/server_state.hpp"

namespace larkspire::testing {

// Answers one request. The caller serialises calls (the state is not thread-safe).
HttpAnswer answer_api_request(ServerState& state, const LoggedRequest& request);

}  // namespace larkspire::testing
