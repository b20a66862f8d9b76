// Invitation codes for new accounts.

#include "larkspire/client/client.hpp"
#include "larkspire/client/server_request.hpp"
#include "larkspire/core/json_value.hpp"

namespace larkspire::client {

ClientResult<std::string> Client::create_invite() {
  auto answer = LARKSPIRE_TRY(api_request(HttpMethod::Post, "/v1/invites", std::nullopt));
  const nlohmann::json& invite = answer_member(answer, "invite");
  std::optional<std::string> code;
  if (invite.is_string()) code = invite.get<std::string>();
  // The code admits a new account: no copy stays behind in the answer.
  core::wipe_json_strings(answer);
  if (!code) return core::fail(ClientError::of(ClientErrorKind::BadResponse));
  return std::move(*code);
}

}  // namespace larkspire::client
