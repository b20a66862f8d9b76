#include "larkspire/core/core_error.hpp"

namespace larkspire::core {

std::string core_error_text(const CoreError& error) {
  switch (error.kind) {
    case CoreErrorKind::Kdf: return "key derivation failed: " + error.detail;
    case CoreErrorKind::Decrypt: return "decryption failed";
    case CoreErrorKind::Malformed: return "malformed data: " + error.detail;
    case CoreErrorKind::Totp: return "invalid TOTP configuration: " + error.detail;
    case CoreErrorKind::Autotype: return "invalid auto-type sequence: " + error.detail;
    case CoreErrorKind::Json: return error.json.text();
  }
  return {};
}

std::optional<std::string> core_error_source(const CoreError&) { return std::nullopt; }

std::string core_error_debug(const CoreError& error) {
  switch (error.kind) {
    case CoreErrorKind::Kdf: return "Kdf(\"" + error.detail + "\")";
    case CoreErrorKind::Decrypt: return "Decrypt";
    case CoreErrorKind::Malformed: return "Malformed(\"" + error.detail + "\")";
    case CoreErrorKind::Totp: return "Totp(\"" + error.detail + "\")";
    case CoreErrorKind::Autotype: return "Autotype(\"" + error.detail + "\")";
    case CoreErrorKind::Json: return "Json(" + error.json.text() + ")";
  }
  return {};
}

}  // namespace larkspire::core
