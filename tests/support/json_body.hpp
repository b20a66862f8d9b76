#pragma once
// Strict reading of JSON request bodies: compact text with members in byte order (what
// nlohmann's dump() writes), exact member sets and typed members, each refusal a 400 whose
// text names the member.

#include <cstdint>
#include <initializer_list>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "support/api_error.hpp"
#include "support/server_records.hpp"

namespace larkspire::testing {

// Parses a body that must be one JSON value in its compact canonical form.
ApiResult<nlohmann::json> parse_compact_json(std::string_view body);

// One JSON object with exactly the listed members, and of the optional ones those it holds,
// read member by member. `where` names the object in refusals ("" for the body itself, else
// e.g. "kdf" or "members[2]").
class JsonObject {
 public:
  static ApiResult<JsonObject> open(const nlohmann::json& value, std::string where,
                                    std::initializer_list<std::string_view> members,
                                    std::initializer_list<std::string_view> optional = {});

  bool has(std::string_view name) const { return value_->contains(name); }

  ApiResult<std::string> text(std::string_view name) const;
  ApiResult<std::optional<std::string>> text_or_null(std::string_view name) const;
  ApiResult<std::int64_t> integer(std::string_view name, std::int64_t min, std::int64_t max) const;
  ApiResult<std::string> uuid(std::string_view name) const;
  // Canonical Base64 of exactly `size` bytes when given.
  ApiResult<Bytes> base64(std::string_view name, std::optional<std::size_t> size = {}) const;
  // A sealed blob: version byte 1, a 24-byte nonce and at least the 16-byte tag; of exactly
  // `size` bytes when given.
  ApiResult<Bytes> sealed_blob(std::string_view name, std::optional<std::size_t> size = {}) const;
  // A wrapped key: a 32-byte public key followed by a sealed 32-byte key (105 bytes).
  ApiResult<Bytes> wrapped_key(std::string_view name) const;
  ApiResult<const nlohmann::json*> array(std::string_view name) const;
  const nlohmann::json& member(std::string_view name) const;

  std::string path(std::string_view name) const;

 private:
  JsonObject(const nlohmann::json& value, std::string where)
      : value_(&value), where_(std::move(where)) {}
  const nlohmann::json* value_;
  std::string where_;
};

}  // namespace larkspire::testing
