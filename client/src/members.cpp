// The member list of a vault, sharing a vault with another account and removing a member.

#include "larkspire/client/client.hpp"
#include "larkspire/client/server_request.hpp"
#include "larkspire/core/base64.hpp"
#include "larkspire/core/unicode.hpp"
#include "rotation.hpp"
#include "vault_access.hpp"

namespace larkspire::client {

namespace {

std::string members_path(const core::Uuid& vault_id) {
  return "/v1/vaults/" + path_uuid(vault_id) + "/members";
}

std::string member_path(const core::Uuid& vault_id, const core::Uuid& user_id) {
  return members_path(vault_id) + "/" + path_uuid(user_id);
}

}  // namespace

ClientResult<std::vector<ApiMember>> Client::list_members(const core::Uuid& vault_id) {
  auto answer =
      LARKSPIRE_TRY(api_request_text(HttpMethod::Get, members_path(vault_id), std::nullopt));
  return bad_response_on_failure(read_member_list(answer));
}

ClientResult<core::Ok> Client::share_vault(const core::Uuid& vault_id, std::string_view email,
                                           std::string_view role) {
  auto vault = LARKSPIRE_TRY(vault_or_not_found(*this, vault_id));
  auto vault_key = LARKSPIRE_TRY(open_vault_key(*this, vault));

  // Letter case stays: the server decides how addresses compare.
  const std::string lookup = "/v1/users?email=" + form_urlencode(core::trim_unicode(email));
  auto answer = LARKSPIRE_TRY(api_request_text(HttpMethod::Get, lookup, std::nullopt));
  auto user = LARKSPIRE_TRY(bad_response_on_failure(ApiMember::from_answer(answer)));

  auto wrapped = LARKSPIRE_TRY(seal_vault_key_for(user.public_key, vault_key));
  const nlohmann::json body = {{"role", std::string(role)},
                               {"wrapped_key", core::b64_encode(wrapped)}};
  LARKSPIRE_TRY(api_request_text(HttpMethod::Put, member_path(vault_id, user.user_id), body));
  return core::Ok{};
}

ClientResult<core::Ok> Client::remove_member(const core::Uuid& vault_id,
                                             const core::Uuid& user_id) {
  LARKSPIRE_TRY(api_request_text(HttpMethod::Delete, member_path(vault_id, user_id), std::nullopt));
  return rotate_vault_key(*this, vault_id, user_id);
}

}  // namespace larkspire::client
