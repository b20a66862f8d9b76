// The stored profile's JSON text: six members in declaration order, written compactly.

#include "larkspire/client/store.hpp"
#include "larkspire/core/base64.hpp"
#include "larkspire/core/item_json.hpp"
#include "larkspire/core/json_record.hpp"
#include "larkspire/core/json_writer.hpp"

namespace larkspire::client {
namespace {

using core::JsonResult;
using core::JsonTextIn;

constexpr core::RecordField kProfileMembers[] = {{"server", true}, {"email", true},
                                                 {"name", true},   {"user_id", true},
                                                 {"kdf", true},    {"encrypted_private_key", true}};
constexpr core::RecordFields kProfile{"struct Profile", kProfileMembers};

JsonResult<core::Ok> deserialize_profile(JsonTextIn& in, Profile& out) {
  return core::read_record(in, kProfile, [&](std::size_t member, JsonTextIn& value) {
    switch (member) {
      case 0:
        return value.text(out.server);
      case 1:
        return value.text(out.email);
      case 2:
        return value.text(out.name);
      case 3:
        return core::read_uuid(value, out.user_id);
      case 4:
        return core::deserialize_kdf_params(value, out.kdf);
      default:
        return core::b64_field::deserialize(value, out.encrypted_private_key);
    }
  });
}

}  // namespace

std::string serialize_profile(const Profile& profile) {
  core::JsonWriter out;
  out.begin_object();
  out.string_member("server", profile.server);
  out.string_member("email", profile.email);
  out.string_member("name", profile.name);
  out.string_member("user_id", profile.user_id.to_string());
  out.key("kdf");
  core::serialize_kdf_params(out, profile.kdf);
  out.key("encrypted_private_key");
  core::b64_field::serialize(out, profile.encrypted_private_key);
  out.end_object();
  return out.take();
}

std::optional<Profile> profile_from_json(std::string_view text) {
  Profile profile;
  auto read = core::read_json_document(
      text, [&](JsonTextIn& in) { return deserialize_profile(in, profile); });
  if (!read) return std::nullopt;  // an unreadable profile counts as none
  return profile;
}

}  // namespace larkspire::client
