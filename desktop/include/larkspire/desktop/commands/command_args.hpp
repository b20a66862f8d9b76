#pragma once
// Decoding a command's page arguments from its argument object, one member at a time, each into
// one of seven kinds. A failure is the whole error text the call answers.

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "larkspire/core/item.hpp"
#include "larkspire/core/result.hpp"
#include "larkspire/core/secret.hpp"
#include "larkspire/core/uuid.hpp"

namespace larkspire::desktop {

class CommandArgs {
 public:
  // object: the call's argument object; a value that is not an object has no members.
  CommandArgs(std::string_view command, const nlohmann::json& object)
      : command_(command), object_(object) {}

  // A JSON string, as it is.
  core::TextResult<core::SecretString> text(std::string_view key) const;
  // A JSON string; missing or null: none.
  core::TextResult<std::optional<core::SecretString>> optional_text(std::string_view key) const;
  // A JSON string holding a UUID in its 36-character hyphenated form, hex digits in either case.
  core::TextResult<core::Uuid> uuid(std::string_view key) const;
  // As uuid; missing or null: none.
  core::TextResult<std::optional<core::Uuid>> optional_uuid(std::string_view key) const;
  // A JSON object that reads as an Item.
  core::TextResult<core::Item> item(std::string_view key) const;
  // true or false.
  core::TextResult<bool> flag(std::string_view key) const;
  // A whole JSON number within the signed 64-bit range (a revision the server gave); missing or
  // null: none.
  core::TextResult<std::optional<std::int64_t>> optional_revision(std::string_view key) const;

  std::string_view command() const { return command_; }

 private:
  // The member read by read(JsonValueIn&, T&); missing: the missing-key text.
  template <typename T, typename F>
  core::TextResult<T> read(std::string_view key, F&& read) const;
  // As read; missing or null: none.
  template <typename T, typename F>
  core::TextResult<std::optional<T>> read_optional(std::string_view key, F&& read) const;
  // The value read by read(JsonValueIn&, T&) into out; a fault as the call's error text.
  template <typename T, typename F>
  core::TextResult<core::Ok> read_value(std::string_view key, const nlohmann::json& value, F&& read,
                                        T& out) const;
  std::string failure(std::string_view key, std::string_view description) const;

  std::string_view command_;
  const nlohmann::json& object_;
};

// The description of a UUID text that is not in the 36-character hyphenated form.
std::string uuid_text_fault(std::string_view text);

}  // namespace larkspire::desktop
