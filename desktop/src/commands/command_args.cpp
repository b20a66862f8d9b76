#include "larkspire/desktop/commands/command_args.hpp"

#include "larkspire/core/item_json.hpp"
#include "larkspire/core/json_messages.hpp"
#include "larkspire/core/json_record.hpp"
#include "larkspire/desktop/commands/frame_texts.hpp"

namespace larkspire::desktop {
namespace {

using core::JsonResult;
using core::JsonValueIn;

constexpr std::string_view kExpectUuid = "a formatted UUID string";
constexpr std::size_t kUuidTextLength = 36;

JsonResult<core::Ok> read_text(JsonValueIn& in, core::SecretString& out) {
  return in.text(out);
}

// Only the hyphenated form: the parser also reads the plain, braced and URN forms.
JsonResult<core::Ok> read_hyphenated_uuid(JsonValueIn& in, core::Uuid& out) {
  std::string scratch;
  auto text = LARKSPIRE_TRY(in.borrow_text(scratch, kExpectUuid));
  if (text.size() != kUuidTextLength) {
    return core::fail(in.error("UUID parsing failed: " + uuid_text_fault(text)));
  }
  auto parsed = core::parse_uuid(text);
  if (!parsed) return core::fail(in.error("UUID parsing failed: " + parsed.error()));
  out = *parsed;
  return core::Ok{};
}

JsonResult<core::Ok> read_item(JsonValueIn& in, core::Item& out) {
  return core::deserialize_item(in, out);
}

JsonResult<core::Ok> read_flag(JsonValueIn& in, bool& out) {
  return in.boolean(out);
}

JsonResult<core::Ok> read_revision(JsonValueIn& in, std::int64_t& out) {
  return core::read_integer(in, out);
}

}  // namespace

std::string uuid_text_fault(std::string_view text) {
  return "invalid length: expected " + std::to_string(kUuidTextLength) + " characters, found " +
         std::to_string(text.size());
}

template <typename T, typename F>
core::TextResult<core::Ok> CommandArgs::read_value(std::string_view key,
                                                   const nlohmann::json& value, F&& read,
                                                   T& out) const {
  JsonValueIn in(value);
  if (auto done = read(in, out); !done) return core::fail(failure(key, done.error().text()));
  return core::Ok{};
}

template <typename T, typename F>
core::TextResult<T> CommandArgs::read(std::string_view key, F&& read) const {
  const nlohmann::json* value = core::find_member(object_, key);
  if (value == nullptr) return core::fail(failure(key, missing_key_description(command_, key)));
  core::TextResult<T> out{T{}};
  LARKSPIRE_TRY(read_value(key, *value, read, *out));
  return out;
}

template <typename T, typename F>
core::TextResult<std::optional<T>> CommandArgs::read_optional(std::string_view key,
                                                              F&& read) const {
  const nlohmann::json* value = core::find_member(object_, key);
  if (value == nullptr || value->is_null()) return std::optional<T>();
  core::TextResult<std::optional<T>> out{std::optional<T>(std::in_place)};
  LARKSPIRE_TRY(read_value(key, *value, read, **out));
  return out;
}

std::string CommandArgs::failure(std::string_view key, std::string_view description) const {
  return argument_error_text(key, command_, description);
}

core::TextResult<core::SecretString> CommandArgs::text(std::string_view key) const {
  return read<core::SecretString>(key, read_text);
}

core::TextResult<std::optional<core::SecretString>> CommandArgs::optional_text(
    std::string_view key) const {
  return read_optional<core::SecretString>(key, read_text);
}

core::TextResult<core::Uuid> CommandArgs::uuid(std::string_view key) const {
  return read<core::Uuid>(key, read_hyphenated_uuid);
}

core::TextResult<std::optional<core::Uuid>> CommandArgs::optional_uuid(std::string_view key) const {
  return read_optional<core::Uuid>(key, read_hyphenated_uuid);
}

core::TextResult<core::Item> CommandArgs::item(std::string_view key) const {
  return read<core::Item>(key, read_item);
}

core::TextResult<bool> CommandArgs::flag(std::string_view key) const {
  return read<bool>(key, read_flag);
}

core::TextResult<std::optional<std::int64_t>> CommandArgs::optional_revision(
    std::string_view key) const {
  return read_optional<std::int64_t>(key, read_revision);
}

}  // namespace larkspire::desktop
