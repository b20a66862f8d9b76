// Logout: the session ends whatever the server answers.

#include "larkspire/client/client.hpp"
#include "larkspire/client/server_request.hpp"

namespace larkspire::client {

void Client::logout() {
  if (!session_) return;  // locked: nothing to send
  // The keys are wiped before the request, which may wait for its whole timeout; only the
  // server text and the token stay for it.
  core::SecretString server(std::move(session_->server));
  std::optional<core::SecretString> token = std::move(session_->token);
  session_.reset();
  if (!token) return;  // offline: nothing to send
  auto answer = send_request_text(http_, server, "/v1/logout", HttpMethod::Post,
                                  std::string_view(*token), std::nullopt);
  (void)answer;  // logout never fails
}

}  // namespace larkspire::client
