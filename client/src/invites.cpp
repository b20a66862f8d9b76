// Invitation codes for new accounts.

#include "larkspire/client/client.hpp"
#include "larkspire/client/server_request.hpp"

namespace larkspire::client {

ClientResult<std::string> Client::create_invite() {
  // The code admits a new account: the answer's text wipes itself when it goes.
  auto answer = LARKSPIRE_TRY(api_request_text(HttpMethod::Post, "/v1/invites", std::nullopt));
  std::optional<std::string> code = answer_text_member(answer, "invite");
  if (!code) return core::fail(ClientError::of(ClientErrorKind::BadResponse));
  return std::move(*code);
}

}  // namespace larkspire::client
