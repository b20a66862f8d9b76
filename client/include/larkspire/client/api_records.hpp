#pragma once
// The records read out of the server's answers. Each reader accepts only the exact member names,
// integers without fraction or exponent within the field's range, UUIDs in any of their four text
// forms and canonical Base64; members not listed are ignored. A failure carries a short detail for
// diagnostics; callers report it as BadResponse.
//
// Two sources, one set of rules: from_json reads a parsed JSON value; the answer readers
// (from_answer, read_vault_list, read_member_list) read an answer's text straight into the
// records, building no value of the whole answer, and accept and refuse what from_json does for
// the parsed text: it must be one JSON value, of a member given twice only the later one counts,
// and members not listed are skipped unread.

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "larkspire/client/client_error.hpp"
#include "larkspire/core/result.hpp"
#include "larkspire/core/secret.hpp"
#include "larkspire/core/uuid.hpp"

namespace larkspire::client {

// One element of member `vaults` of the vault list.
struct ApiVault {
  core::Uuid id;
  std::vector<std::uint8_t> meta;  // sealed vault metadata
  std::int32_t key_version = 0;
  std::string role;
  std::vector<std::uint8_t> wrapped_key;

  static core::TextResult<ApiVault> from_json(const nlohmann::json& value);
  bool operator==(const ApiVault&) const = default;
};

// One element of member `items` of an item pull.
struct ApiItem {
  core::Uuid id;
  std::int64_t revision = 0;
  std::optional<std::string> blob;  // Base64 of the sealed item; none for a deletion

  static core::TextResult<ApiItem> from_json(const nlohmann::json& value);
  bool operator==(const ApiItem&) const = default;
};

// The whole answer to an item pull.
struct ApiItems {
  std::int64_t seq = 0;
  std::int32_t key_version = 0;
  std::vector<ApiItem> items;

  static core::TextResult<ApiItems> from_json(const nlohmann::json& value);
  static core::TextResult<ApiItems> from_answer(std::string_view answer);
  bool operator==(const ApiItems&) const = default;
};

// The whole answer to an item write.
struct ApiWrite {
  std::int64_t revision = 0;

  static core::TextResult<ApiWrite> from_json(const nlohmann::json& value);
  static core::TextResult<ApiWrite> from_answer(std::string_view answer);
  bool operator==(const ApiWrite&) const = default;
};

// One element of member `members` of the member list, and the whole user lookup answer.
struct ApiMember {
  core::Uuid user_id;
  std::string email;
  std::string name;
  std::string role;  // empty when the answer has none
  std::vector<std::uint8_t> public_key;

  static core::TextResult<ApiMember> from_json(const nlohmann::json& value);
  static core::TextResult<ApiMember> from_answer(std::string_view answer);
  bool operator==(const ApiMember&) const = default;
};

// The whole answer to the sign-in request.
struct Login {
  core::SecretString token;
  core::Uuid user_id;
  std::string name;
  bool is_admin = false;
  std::vector<std::uint8_t> encrypted_private_key;

  // Report a failure as BadResponse themselves.
  static ClientResult<Login> from_json(const nlohmann::json& value);
  static ClientResult<Login> from_answer(std::string_view answer);
  bool operator==(const Login&) const = default;
};

// Member `vaults` of the vault list answer, and member `members` of the member list answer.
core::TextResult<std::vector<ApiVault>> read_vault_list(std::string_view answer);
core::TextResult<std::vector<ApiMember>> read_member_list(std::string_view answer);

// A JSON array read element by element; the first element that fails fails the list.
template <typename T>
core::TextResult<std::vector<T>> list_from_json(const nlohmann::json& value) {
  if (!value.is_array()) return core::fail(std::string("expected a list"));
  std::vector<T> out;
  out.reserve(value.size());
  for (const auto& element : value) {
    out.push_back(LARKSPIRE_TRY(T::from_json(element)));
  }
  return out;
}

// A record read result as the request's caller reports it.
template <typename T>
ClientResult<T> bad_response_on_failure(core::TextResult<T> result) {
  if (!result) return core::fail(ClientError::of(ClientErrorKind::BadResponse));
  return std::move(*result);
}

}  // namespace larkspire::client
