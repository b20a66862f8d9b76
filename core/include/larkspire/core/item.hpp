#pragma once
// The vault records: items of the four kinds, custom fields, one-time-code settings, vault
// metadata and key-derivation parameters. Secret members wipe themselves when let go.

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "larkspire/core/json_error.hpp"
#include "larkspire/core/result.hpp"
#include "larkspire/core/secret.hpp"

namespace larkspire::core {

enum class TotpAlgorithm { SHA1, SHA256, SHA512 };

struct TotpConfig {
  SecretBytes secret;  // the raw HMAC key
  TotpAlgorithm algorithm = TotpAlgorithm::SHA1;
  std::uint32_t digits = 6;
  std::uint64_t period = 30;
  bool operator==(const TotpConfig&) const = default;
};

struct CustomField {
  std::string label;
  SecretString value;
  bool hidden = false;
  bool operator==(const CustomField&) const = default;
};

struct LoginData {
  std::string username;
  SecretString password;
  std::vector<std::string> urls;
  std::optional<TotpConfig> totp;
  std::optional<std::string> autotype;  // an auto-type template
  std::vector<std::string> window_titles;
  bool operator==(const LoginData&) const = default;
};

struct RdpData {
  std::string host;
  std::uint16_t port = 3389;
  std::string username;
  SecretString password;
  std::optional<std::string> domain;
  std::optional<std::string> gateway;
  bool operator==(const RdpData&) const = default;
};

struct ApiKeyData {
  SecretString key;
  std::optional<std::string> endpoint;
  bool operator==(const ApiKeyData&) const = default;
};

struct NoteData {
  bool operator==(const NoteData&) const = default;
};

// In kind order: login, rdp, api_key, note.
using ItemData = std::variant<LoginData, RdpData, ApiKeyData, NoteData>;

struct Item {
  std::string name;
  SecretString notes;
  std::vector<std::string> tags;
  std::vector<CustomField> fields;
  ItemData data = NoteData{};
  bool operator==(const Item&) const = default;
};

struct VaultMeta {
  std::string name;
  bool operator==(const VaultMeta&) const = default;
};

struct KdfParams {
  std::uint32_t m_cost_kib = 0;
  std::uint32_t t_cost = 0;
  std::uint32_t p_cost = 0;
  std::vector<std::uint8_t> salt;
  bool operator==(const KdfParams&) const = default;

  // From an already parsed value (a server answer): members visited in ascending byte order of
  // their names, no position in errors. The text forms are in item_json.hpp.
  static Result<KdfParams, JsonError> from_json(const nlohmann::json& value);
  // An object whose members come in the dynamic value's key order.
  static nlohmann::json to_json(const KdfParams& params);
};

// The kind text of an item: "login", "rdp", "api_key" or "note".
const char* item_kind_text(const ItemData& data);
const char* totp_algorithm_text(TotpAlgorithm algorithm);

}  // namespace larkspire::core
