// Accounts, sign-in, tokens and invites of the fake server.

#include <sodium.h>

#include <cstdlib>

#include "larkspire/core/base64.hpp"
#include "larkspire/core/random.hpp"
#include "support/email.hpp"
#include "support/server_state.hpp"
#include "support/wire_formats.hpp"

namespace larkspire::testing {

using nlohmann::json;

namespace {

json kdf_json(const core::KdfParams& kdf) {
  return {{"m_cost_kib", kdf.m_cost_kib},
          {"p_cost", kdf.p_cost},
          {"salt", core::b64_encode(kdf.salt)},
          {"t_cost", kdf.t_cost}};
}

ApiResult<std::string> normalised_email(std::string_view email) {
  std::optional<std::string> normalised = normalize_email(email);
  if (!normalised) return bad_request("email is not valid UTF-8");
  if (normalised->empty()) return bad_request("email is empty");
  return std::move(*normalised);
}

}  // namespace

ServerState::ServerState(ServerSettings settings) : settings_(std::move(settings)) {
  if (sodium_init() < 0) std::abort();  // libsodium cannot work at all
  core::random_bytes(decoy_key_);
}

const Account* ServerState::account_by_email(std::string_view normalised) const {
  auto found = user_by_email_.find(std::string(normalised));
  return found == user_by_email_.end() ? nullptr : &accounts_.at(found->second);
}

json ServerState::member_json(const Account& account) {
  return {{"email", account.email},
          {"name", account.name},
          {"public_key", core::b64_encode(account.public_key)},
          {"user_id", account.user_id}};
}

ApiResult<json> ServerState::prelogin(std::string_view email) const {
  auto normalised = LARKSPIRE_TRY(normalised_email(email));
  if (const Account* account = account_by_email(normalised)) return kdf_json(account->kdf);

  // An unknown address gets parameters that look like a real account's, the same every time.
  core::KdfParams decoy{settings_.decoy_m_cost_kib, settings_.decoy_t_cost, settings_.decoy_p_cost,
                        Bytes(16)};
  crypto_generichash(decoy.salt.data(), decoy.salt.size(),
                     reinterpret_cast<const unsigned char*>(normalised.data()), normalised.size(),
                     decoy_key_.data(), decoy_key_.size());
  return kdf_json(decoy);
}

ApiResult<json> ServerState::login(std::string_view email, const Bytes& auth_key) {
  auto normalised = LARKSPIRE_TRY(normalised_email(email));
  const Account* account = account_by_email(normalised);
  bool matches = account != nullptr && account->auth_key.size() == auth_key.size() &&
                 sodium_memcmp(account->auth_key.data(), auth_key.data(), auth_key.size()) == 0;
  if (!matches) return refuse(401, "wrong email or password");
  std::string token = seed_token(account->user_id);
  return json{{"encrypted_private_key", core::b64_encode(account->encrypted_private_key)},
              {"is_admin", account->is_admin},
              {"name", account->name},
              {"token", token},
              {"user_id", account->user_id}};
}

bool ServerState::invite_required() const {
  return settings_.registration_needs_invite &&
         !(accounts_.empty() && settings_.first_account_without_invite);
}

bool ServerState::invite_usable(const std::optional<std::string>& code) const {
  if (!code) return !invite_required();
  auto found = invites_.find(*code);
  return found != invites_.end() && !found->second.used &&
         found->second.expires_at > std::chrono::system_clock::now();
}

ApiResult<json> ServerState::register_account(Registration registration) {
  auto email = LARKSPIRE_TRY(normalised_email(registration.email));
  // The invite is checked first, so that only invited people learn which addresses exist.
  if (!invite_usable(registration.invite)) return refuse(403, "registration needs a valid invite");
  if (account_by_email(email) != nullptr) return refuse(409, "email already registered");
  if (registration.invite) invites_.at(*registration.invite).used = true;

  Account account;
  account.email = std::move(email);
  account.name = std::move(registration.name);
  account.kdf = std::move(registration.kdf);
  account.auth_key = std::move(registration.auth_key);
  account.public_key = std::move(registration.public_key);
  account.encrypted_private_key = std::move(registration.encrypted_private_key);
  account.is_admin = accounts_.empty();  // someone must be able to invite the others
  auto user_id = LARKSPIRE_TRY(seed_account(std::move(account)));
  return json{{"user_id", user_id}};
}

void ServerState::logout(const std::string& token) {
  user_by_token_.erase(token);
}

std::optional<std::string> ServerState::user_for_token(const std::string& token) const {
  auto found = user_by_token_.find(token);
  if (found == user_by_token_.end()) return std::nullopt;
  return found->second;
}

ApiResult<json> ServerState::create_invite(const std::string& user_id) {
  if (!accounts_.at(user_id).is_admin) return refuse(403, "only administrators may invite");
  std::string code = seed_invite(std::nullopt);
  invites_.at(code).created_by = user_id;
  return json{{"invite", code}};
}

ApiResult<json> ServerState::lookup_user(std::string_view email) const {
  auto normalised = LARKSPIRE_TRY(normalised_email(email));
  const Account* account = account_by_email(normalised);
  if (account == nullptr) return refuse(404, "no account with that email");
  return member_json(*account);
}

ApiResult<std::string> ServerState::seed_account(Account account) {
  auto email = LARKSPIRE_TRY(normalised_email(account.email));
  if (account_by_email(email) != nullptr) return refuse(409, "email already registered");
  if (account.user_id.empty()) account.user_id = random_uuid();
  if (accounts_.count(account.user_id) != 0) return refuse(409, "user id already taken");
  account.email = std::move(email);
  std::string user_id = account.user_id;
  user_by_email_[account.email] = user_id;
  accounts_.emplace(user_id, std::move(account));
  return user_id;
}

std::string ServerState::seed_token(const std::string& user_id) {
  if (accounts_.count(user_id) == 0) return {};
  std::string token = random_hex(32);
  user_by_token_[token] = user_id;
  return token;
}

void ServerState::revoke_tokens(const std::string& user_id) {
  std::erase_if(user_by_token_, [&](const auto& entry) { return entry.second == user_id; });
}

std::string ServerState::seed_invite(
    std::optional<std::chrono::system_clock::time_point> expires_at) {
  Invite invite;
  invite.code = random_hex(16);
  invite.expires_at =
      expires_at.value_or(std::chrono::system_clock::now() + settings_.invite_lifetime);
  std::string code = invite.code;
  invites_.emplace(code, std::move(invite));
  return code;
}

std::optional<Account> ServerState::account(std::string_view email_or_id) const {
  if (auto found = accounts_.find(std::string(email_or_id)); found != accounts_.end()) {
    return found->second;
  }
  std::optional<std::string> email = normalize_email(email_or_id);
  const Account* account = email ? account_by_email(*email) : nullptr;
  if (account == nullptr) return std::nullopt;
  return *account;
}

std::vector<Invite> ServerState::invites() const {
  std::vector<Invite> out;
  out.reserve(invites_.size());
  for (const auto& [code, invite] : invites_) out.push_back(invite);
  return out;
}

}  // namespace larkspire::testing
