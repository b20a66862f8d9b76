#pragma once
// The one error type of the vault core.

#include <optional>
#include <string>

#include "larkspire/core/json_error.hpp"
#include "larkspire/core/result.hpp"

namespace larkspire::core {

enum class CoreErrorKind { Kdf, Decrypt, Malformed, Totp, Autotype, Json };

struct CoreError {
  CoreErrorKind kind = CoreErrorKind::Decrypt;
  std::string detail;  // the carried text of Kdf, Malformed, Totp and Autotype
  JsonError json;      // the carried error of Json

  static CoreError kdf(std::string text) { return {CoreErrorKind::Kdf, std::move(text), {}}; }
  static CoreError decrypt() { return {CoreErrorKind::Decrypt, {}, {}}; }
  static CoreError malformed(std::string text) {
    return {CoreErrorKind::Malformed, std::move(text), {}};
  }
  static CoreError totp(std::string text) { return {CoreErrorKind::Totp, std::move(text), {}}; }
  static CoreError autotype(std::string text) {
    return {CoreErrorKind::Autotype, std::move(text), {}};
  }
  static CoreError from_json(JsonError error) { return {CoreErrorKind::Json, {}, std::move(error)}; }

  bool operator==(const CoreError&) const = default;
};

template <typename T>
using CoreResult = Result<T, CoreError>;

// What users see, e.g. "malformed data: sealed blob too short".
std::string core_error_text(const CoreError& error);
// The underlying cause; every read is from memory, so there is none.
std::optional<std::string> core_error_source(const CoreError& error);
// The kind's name with its payload in parentheses, for diagnostics only.
std::string core_error_debug(const CoreError& error);

}  // namespace larkspire::core
