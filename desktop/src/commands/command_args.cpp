#include "larkspire/desktop/commands/command_args.hpp"

#include <limits>

#include "larkspire/core/item_json.hpp"
#include "larkspire/core/json_messages.hpp"
#include "larkspire/desktop/commands/frame_texts.hpp"

namespace larkspire::desktop {
namespace {

constexpr std::string_view kExpectUuid = "a formatted UUID string";
constexpr std::size_t kUuidTextLength = 36;
constexpr core::UintWidth kNonNegative{
    static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()), "a non-negative integer"};

}  // namespace

std::string uuid_text_fault(std::string_view text) {
  return "invalid length: expected " + std::to_string(kUuidTextLength) + " characters, found " +
         std::to_string(text.size());
}

ArgResult<const nlohmann::json*> CommandArgs::member(std::string_view key) const {
  if (object_.is_object()) {
    auto found = object_.find(key);
    if (found != object_.end()) return &*found;
  }
  return core::fail(failure(key, missing_key_description(command_, key)));
}

const nlohmann::json* CommandArgs::present(std::string_view key) const {
  if (!object_.is_object()) return nullptr;
  auto found = object_.find(key);
  if (found == object_.end() || found->is_null()) return nullptr;
  return &*found;
}

std::string CommandArgs::failure(std::string_view key, std::string_view description) const {
  return argument_error_text(key, command_, description);
}

std::string CommandArgs::wrong_type(std::string_view key, const nlohmann::json& found,
                                    std::string_view expected) const {
  return failure(key, core::invalid_type_message(core::found_value(found), expected));
}

ArgResult<core::SecretString> CommandArgs::text(std::string_view key) const {
  auto value = member(key);
  if (!value) return core::fail(std::move(value).error());
  const auto* text = (*value)->get_ptr<const nlohmann::json::string_t*>();
  if (text == nullptr) return core::fail(wrong_type(key, **value, core::kExpectString));
  return core::SecretString(std::string_view(*text));
}

ArgResult<std::optional<core::SecretString>> CommandArgs::optional_text(
    std::string_view key) const {
  const nlohmann::json* value = present(key);
  if (value == nullptr) return std::optional<core::SecretString>();
  const auto* text = value->get_ptr<const nlohmann::json::string_t*>();
  if (text == nullptr) return core::fail(wrong_type(key, *value, core::kExpectString));
  return std::optional<core::SecretString>(std::string_view(*text));
}

ArgResult<core::Uuid> CommandArgs::read_uuid(std::string_view key,
                                             const nlohmann::json& value) const {
  const auto* text = value.get_ptr<const nlohmann::json::string_t*>();
  if (text == nullptr) return core::fail(wrong_type(key, value, kExpectUuid));
  // Only the hyphenated form: the parser also reads the plain, braced and URN forms.
  if (text->size() != kUuidTextLength) {
    return core::fail(failure(key, "UUID parsing failed: " + uuid_text_fault(*text)));
  }
  auto parsed = core::parse_uuid(*text);
  if (!parsed) return core::fail(failure(key, "UUID parsing failed: " + parsed.error()));
  return *parsed;
}

ArgResult<core::Uuid> CommandArgs::uuid(std::string_view key) const {
  auto value = member(key);
  if (!value) return core::fail(std::move(value).error());
  return read_uuid(key, **value);
}

ArgResult<std::optional<core::Uuid>> CommandArgs::optional_uuid(std::string_view key) const {
  const nlohmann::json* value = present(key);
  if (value == nullptr) return std::optional<core::Uuid>();
  auto id = read_uuid(key, *value);
  if (!id) return core::fail(std::move(id).error());
  return std::optional<core::Uuid>(*id);
}

ArgResult<core::Item> CommandArgs::item(std::string_view key) const {
  auto value = member(key);
  if (!value) return core::fail(std::move(value).error());
  auto item = core::deserialize_item(**value);
  if (!item) return core::fail(failure(key, item.error().text()));
  return std::move(*item);
}

ArgResult<bool> CommandArgs::flag(std::string_view key) const {
  auto value = member(key);
  if (!value) return core::fail(std::move(value).error());
  if (!(*value)->is_boolean()) return core::fail(wrong_type(key, **value, core::kExpectBoolean));
  return (*value)->get<bool>();
}

ArgResult<std::optional<std::int64_t>> CommandArgs::optional_non_negative(
    std::string_view key) const {
  const nlohmann::json* value = present(key);
  if (value == nullptr) return std::optional<std::int64_t>();
  if (!value->is_number()) return core::fail(wrong_type(key, *value, kNonNegative.name));
  auto number = core::uint_in_range(core::json_number_of(*value), kNonNegative);
  if (!number) return core::fail(failure(key, number.error()));
  return std::optional<std::int64_t>(static_cast<std::int64_t>(*number));
}

}  // namespace larkspire::desktop
