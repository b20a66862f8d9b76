#include "support/json_body.hpp"

#include <algorithm>

#include "larkspire/core/base64.hpp"
#include "support/wire_formats.hpp"

namespace larkspire::testing {
namespace {

using nlohmann::json;

constexpr std::size_t kMaxDepth = 32;
constexpr std::size_t kSealedOverhead = 1 + 24 + 16;  // version byte, nonce, tag

// nlohmann's dump() recurses; refuse deep nesting before it gets there.
bool nests_too_deep(std::string_view text) {
  std::size_t depth = 0;
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (in_string) {
      if (c == '\\')
        ++i;
      else if (c == '"')
        in_string = false;
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > kMaxDepth) return true;
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return false;
}

std::string backticked(const std::string& path) {
  return "`" + path + "`";
}

}  // namespace

ApiResult<json> parse_compact_json(std::string_view body) {
  if (nests_too_deep(body)) {
    return bad_request("body nests deeper than " + std::to_string(kMaxDepth) + " levels");
  }
  json value = json::parse(body.begin(), body.end(), nullptr, false);
  if (value.is_discarded()) return bad_request("body is not JSON");
  std::string compact = value.dump(-1, ' ', false, json::error_handler_t::replace);
  if (compact != body) {
    auto [at, unused] = std::mismatch(compact.begin(), compact.end(), body.begin(), body.end());
    return bad_request(
        "body is not compact JSON with each member once and in byte order of names (it differs "
        "from that form at byte " +
        std::to_string(at - compact.begin()) + ")");
  }
  return value;
}

ApiResult<JsonObject> JsonObject::open(const json& value, std::string where,
                                       std::initializer_list<std::string_view> members,
                                       std::initializer_list<std::string_view> optional) {
  if (!value.is_object()) {
    return bad_request(where.empty() ? "body is not a JSON object"
                                     : backticked(where) + " is not an object");
  }
  JsonObject object(value, std::move(where));
  for (std::string_view name : members) {
    if (!value.contains(name))
      return bad_request("missing member " + backticked(object.path(name)));
  }
  for (const auto& [name, unused] : value.items()) {
    if (std::find(members.begin(), members.end(), name) == members.end() &&
        std::find(optional.begin(), optional.end(), name) == optional.end()) {
      return bad_request("unexpected member " + backticked(object.path(name)));
    }
  }
  return object;
}

std::string JsonObject::path(std::string_view name) const {
  return where_.empty() ? std::string(name) : where_ + "." + std::string(name);
}

const json& JsonObject::member(std::string_view name) const {
  return value_->find(name).value();
}

ApiResult<std::string> JsonObject::text(std::string_view name) const {
  const json& v = member(name);
  if (!v.is_string()) return bad_request(backticked(path(name)) + " is not a text");
  return v.get<std::string>();
}

ApiResult<std::optional<std::string>> JsonObject::text_or_null(std::string_view name) const {
  const json& v = member(name);
  if (v.is_null()) return std::optional<std::string>();
  if (!v.is_string()) return bad_request(backticked(path(name)) + " is neither a text nor null");
  return std::optional<std::string>(v.get<std::string>());
}

ApiResult<std::int64_t> JsonObject::integer(std::string_view name, std::int64_t min,
                                            std::int64_t max) const {
  const json& v = member(name);
  if (!v.is_number_integer()) return bad_request(backticked(path(name)) + " is not an integer");
  bool in_range = v.is_number_unsigned()
                      ? v.get<std::uint64_t>() <= static_cast<std::uint64_t>(max) && max >= 0
                      : v.get<std::int64_t>() >= min && v.get<std::int64_t>() <= max;
  if (!in_range) {
    return bad_request(backticked(path(name)) + " is out of range (" + std::to_string(min) +
                       " to " + std::to_string(max) + ")");
  }
  return v.is_number_unsigned() ? static_cast<std::int64_t>(v.get<std::uint64_t>())
                                : v.get<std::int64_t>();
}

ApiResult<std::string> JsonObject::uuid(std::string_view name) const {
  auto value = text(name);
  if (!value) return value;
  if (!is_lower_uuid(*value)) {
    return bad_request(backticked(path(name)) + " is not a lower-case hyphenated UUID");
  }
  return value;
}

ApiResult<Bytes> JsonObject::base64(std::string_view name, std::optional<std::size_t> size) const {
  auto value = LARKSPIRE_TRY(text(name));
  auto bytes = core::b64_decode(value);
  if (!bytes) {
    return bad_request(backticked(path(name)) + " is not canonical Base64 (" + bytes.error() + ")");
  }
  if (size && bytes->size() != *size) {
    return bad_request(backticked(path(name)) + " must hold " + std::to_string(*size) +
                       " bytes, not " + std::to_string(bytes->size()));
  }
  return std::move(*bytes);
}

ApiResult<Bytes> JsonObject::sealed_blob(std::string_view name,
                                         std::optional<std::size_t> size) const {
  auto bytes = base64(name, size);
  if (!bytes) return bytes;
  if (bytes->size() < kSealedOverhead) {
    return bad_request(backticked(path(name)) + " is too short for a sealed blob (" +
                       std::to_string(bytes->size()) + " bytes)");
  }
  if ((*bytes)[0] != 1)
    return bad_request(backticked(path(name)) + " does not start with version byte 1");
  return bytes;
}

ApiResult<Bytes> JsonObject::wrapped_key(std::string_view name) const {
  auto bytes = base64(name, 32 + kSealedOverhead + 32);
  if (!bytes) return bytes;
  if ((*bytes)[32] != 1) {
    return bad_request(backticked(path(name)) +
                       " does not hold a sealed key with version byte 1 after its public key");
  }
  return bytes;
}

ApiResult<const json*> JsonObject::array(std::string_view name) const {
  const json& v = member(name);
  if (!v.is_array()) return bad_request(backticked(path(name)) + " is not a list");
  return &v;
}

}  // namespace larkspire::testing
