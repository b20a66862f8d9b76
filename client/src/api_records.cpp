// The answer records' readers, written once over both sources: a parsed value (JsonValueIn) and
// the answer's text (JsonTextIn), whose objects are read as their parsed value would give them.

#include "larkspire/client/api_records.hpp"

#include "larkspire/core/base64.hpp"
#include "larkspire/core/json_record.hpp"

namespace larkspire::client {

namespace {

using core::JsonResult;
using core::JsonTextIn;
using core::JsonValueIn;
using core::Ok;
using core::RecordField;
using core::RecordFields;

// The least text of a list element that reads: its required members with the shortest values
// (a UUID of 32 digits, empty texts and Base64, one-digit integers), without any blank. It caps
// what a list reserves before its elements are read.
constexpr std::size_t kLeastVaultText = 94;
constexpr std::size_t kLeastItemText = 54;
constexpr std::size_t kLeastMemberText = 83;

template <typename In>
JsonResult<Ok> read_answer_string(In& in, std::string& out) {
  return in.text(out);
}

// Bytes that a later occurrence of their member replaces.
template <typename In>
JsonResult<Ok> read_answer_bytes(In& in, std::vector<std::uint8_t>& out) {
  out.clear();
  return core::b64_field::deserialize(in, out);
}

enum VaultMember : std::size_t { kVaultId, kVaultMeta, kVaultKeyVersion, kVaultRole, kWrappedKey };
constexpr RecordField kApiVaultMembers[] = {
    {"id", true}, {"meta", true}, {"key_version", true}, {"role", true}, {"wrapped_key", true}};
constexpr RecordFields kApiVaultFields{"struct ApiVault", kApiVaultMembers};

template <typename In>
JsonResult<Ok> read_api_vault(In& in, ApiVault& out) {
  return core::read_record_last_wins(in, kApiVaultFields, [&](std::size_t member, In& value) {
    switch (member) {
      case kVaultId:
        return core::read_uuid(value, out.id);
      case kVaultMeta:
        return read_answer_bytes(value, out.meta);
      case kVaultKeyVersion:
        return core::read_integer(value, out.key_version);
      case kVaultRole:
        return value.text(out.role);
      default:
        return read_answer_bytes(value, out.wrapped_key);
    }
  });
}

enum ItemMember : std::size_t { kItemId, kItemRevision, kItemBlob };
constexpr RecordField kApiItemMembers[] = {{"id", true}, {"revision", true}, {"blob"}};
constexpr RecordFields kApiItemFields{"struct ApiItem", kApiItemMembers};

template <typename In>
JsonResult<Ok> read_api_item(In& in, ApiItem& out) {
  return core::read_record_last_wins(in, kApiItemFields, [&](std::size_t member, In& value) {
    switch (member) {
      case kItemId:
        return core::read_uuid(value, out.id);
      case kItemRevision:
        return core::read_integer(value, out.revision);
      default:
        return core::read_optional(value, out.blob, read_answer_string<In>);  // null: a deletion
    }
  });
}

enum ItemsMember : std::size_t { kItemsSeq, kItemsKeyVersion, kItemsList };
constexpr RecordField kApiItemsMembers[] = {{"seq", true}, {"key_version", true}, {"items", true}};
constexpr RecordFields kApiItemsFields{"struct ApiItems", kApiItemsMembers};

template <typename In>
JsonResult<Ok> read_api_items(In& in, ApiItems& out) {
  return core::read_record_last_wins(in, kApiItemsFields, [&](std::size_t member, In& value) {
    switch (member) {
      case kItemsSeq:
        return core::read_integer(value, out.seq);
      case kItemsKeyVersion:
        return core::read_integer(value, out.key_version);
      default:
        return core::read_record_list(value, out.items, kLeastItemText, read_api_item<In>);
    }
  });
}

constexpr RecordField kApiWriteMembers[] = {{"revision", true}};
constexpr RecordFields kApiWriteFields{"struct ApiWrite", kApiWriteMembers};

template <typename In>
JsonResult<Ok> read_api_write(In& in, ApiWrite& out) {
  return core::read_record_last_wins(in, kApiWriteFields, [&](std::size_t, In& value) {
    return core::read_integer(value, out.revision);
  });
}

enum MemberMember : std::size_t { kUserId, kEmail, kName, kRole, kPublicKey };
constexpr RecordField kApiMemberMembers[] = {
    {"user_id", true}, {"email", true}, {"name", true}, {"role"}, {"public_key", true}};
constexpr RecordFields kApiMemberFields{"struct ApiMember", kApiMemberMembers};

template <typename In>
JsonResult<Ok> read_api_member(In& in, ApiMember& out) {
  return core::read_record_last_wins(in, kApiMemberFields, [&](std::size_t member, In& value) {
    switch (member) {
      case kUserId:
        return core::read_uuid(value, out.user_id);
      case kEmail:
        return value.text(out.email);
      case kName:
        return value.text(out.name);
      case kRole:
        return value.text(out.role);  // missing: empty; null fails
      default:
        return read_answer_bytes(value, out.public_key);
    }
  });
}

enum LoginMember : std::size_t { kToken, kLoginUserId, kLoginName, kIsAdmin, kPrivateKey };
constexpr RecordField kApiLoginMembers[] = {{"token", true},
                                            {"user_id", true},
                                            {"name", true},
                                            {"is_admin", true},
                                            {"encrypted_private_key", true}};
constexpr RecordFields kApiLoginFields{"struct Login", kApiLoginMembers};

template <typename In>
JsonResult<Ok> read_api_login(In& in, Login& out) {
  return core::read_record_last_wins(in, kApiLoginFields, [&](std::size_t member, In& value) {
    switch (member) {
      case kToken:
        return value.text(out.token);
      case kLoginUserId:
        return core::read_uuid(value, out.user_id);
      case kLoginName:
        return value.text(out.name);
      case kIsAdmin:
        return value.boolean(out.is_admin);
      default:
        return read_answer_bytes(value, out.encrypted_private_key);
    }
  });
}

// An answer whose one required member is a list of records.
constexpr RecordField kApiVaultListMembers[] = {{"vaults", true}};
constexpr RecordFields kApiVaultListFields{"a vault list", kApiVaultListMembers};
constexpr RecordField kApiMemberListMembers[] = {{"members", true}};
constexpr RecordFields kApiMemberListFields{"a member list", kApiMemberListMembers};

// The list in the answer's one required member.
template <typename T>
JsonResult<Ok> read_answer_list(JsonTextIn& in, const RecordFields& fields, std::size_t least_text,
                                JsonResult<Ok> (*read)(JsonTextIn&, T&), std::vector<T>& out) {
  return core::read_record_last_wins(in, fields, [&](std::size_t, JsonTextIn& value) {
    return core::read_record_list(value, out, least_text, read);
  });
}

template <typename T>
core::TextResult<T> record_from_value(const nlohmann::json& value,
                                      JsonResult<Ok> (*read)(JsonValueIn&, T&)) {
  JsonValueIn in(value);
  core::TextResult<T> out{T{}};
  if (auto read_now = read(in, *out); !read_now) return core::fail(read_now.error().text());
  return out;
}

// read(JsonTextIn&, T&) over the whole answer, which holds exactly one JSON value.
template <typename T, typename F>
core::TextResult<T> record_from_answer(std::string_view answer, F&& read) {
  core::TextResult<T> out{T{}};
  auto read_now = core::read_json_document(answer, [&](JsonTextIn& in) { return read(in, *out); });
  if (!read_now) return core::fail(read_now.error().text());
  return out;
}

}  // namespace

core::TextResult<ApiVault> ApiVault::from_json(const nlohmann::json& value) {
  return record_from_value(value, read_api_vault<JsonValueIn>);
}

core::TextResult<ApiItem> ApiItem::from_json(const nlohmann::json& value) {
  return record_from_value(value, read_api_item<JsonValueIn>);
}

core::TextResult<ApiItems> ApiItems::from_json(const nlohmann::json& value) {
  return record_from_value(value, read_api_items<JsonValueIn>);
}

core::TextResult<ApiItems> ApiItems::from_answer(std::string_view answer) {
  return record_from_answer<ApiItems>(answer, read_api_items<JsonTextIn>);
}

core::TextResult<ApiWrite> ApiWrite::from_json(const nlohmann::json& value) {
  return record_from_value(value, read_api_write<JsonValueIn>);
}

core::TextResult<ApiWrite> ApiWrite::from_answer(std::string_view answer) {
  return record_from_answer<ApiWrite>(answer, read_api_write<JsonTextIn>);
}

core::TextResult<ApiMember> ApiMember::from_json(const nlohmann::json& value) {
  return record_from_value(value, read_api_member<JsonValueIn>);
}

core::TextResult<ApiMember> ApiMember::from_answer(std::string_view answer) {
  return record_from_answer<ApiMember>(answer, read_api_member<JsonTextIn>);
}

ClientResult<Login> Login::from_json(const nlohmann::json& value) {
  return bad_response_on_failure(record_from_value(value, read_api_login<JsonValueIn>));
}

ClientResult<Login> Login::from_answer(std::string_view answer) {
  return bad_response_on_failure(record_from_answer<Login>(answer, read_api_login<JsonTextIn>));
}

core::TextResult<std::vector<ApiVault>> read_vault_list(std::string_view answer) {
  return record_from_answer<std::vector<ApiVault>>(
      answer, [](JsonTextIn& in, std::vector<ApiVault>& out) {
        return read_answer_list(in, kApiVaultListFields, kLeastVaultText,
                                read_api_vault<JsonTextIn>, out);
      });
}

core::TextResult<std::vector<ApiMember>> read_member_list(std::string_view answer) {
  return record_from_answer<std::vector<ApiMember>>(
      answer, [](JsonTextIn& in, std::vector<ApiMember>& out) {
        return read_answer_list(in, kApiMemberListFields, kLeastMemberText,
                                read_api_member<JsonTextIn>, out);
      });
}

}  // namespace larkspire::client
