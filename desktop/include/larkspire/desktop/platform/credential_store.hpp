#pragma once
// Stored generic credentials by target name: the Credential Manager's CRED_TYPE_GENERIC entries
// on Windows, where a Remote Desktop client finds the one of a host under "TERMSRV/{host}".
// Target names compare without regard to ASCII case, as the system's do.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "larkspire/core/result.hpp"
#include "larkspire/core/secret.hpp"
#include "larkspire/desktop/platform/os_error.hpp"

namespace larkspire::desktop::platform {

// CRED_PERSIST_* values.
inline constexpr std::uint32_t kCredPersistSession = 1;
inline constexpr std::uint32_t kCredPersistLocalMachine = 2;
inline constexpr std::uint32_t kCredPersistEnterprise = 3;

// ERROR_NOT_FOUND: no entry of that target name.
inline constexpr std::uint32_t kErrorNotFound = 1168;

// CREDENTIAL_ATTRIBUTEW.
struct CredentialAttribute {
  std::u16string keyword;
  std::uint32_t flags = 0;
  core::SecretBytes value;

  friend bool operator==(const CredentialAttribute&, const CredentialAttribute&) = default;
};

// One generic credential with every member that CredWriteW takes besides Flags, Type and
// LastWritten (written as 0, CRED_TYPE_GENERIC and zero). Texts carry no terminating zero unit;
// the layer adds it.
struct GenericCredential {
  std::u16string target_name;
  // Empty for a credential without a user name; written as an empty name, never as none.
  std::u16string user_name;
  core::SecretBytes secret;  // CredentialBlob; empty for a blob of size 0
  std::uint32_t persist = kCredPersistSession;
  std::optional<std::u16string> comment;
  std::optional<std::u16string> target_alias;
  std::vector<CredentialAttribute> attributes;

  friend bool operator==(const GenericCredential&, const GenericCredential&) = default;
};

class CredentialStore {
 public:
  virtual ~CredentialStore() = default;

  // The entry, or none when there is no such entry; any other failure is the error.
  virtual core::Result<std::optional<GenericCredential>, OsError> read(
      std::u16string_view target_name) = 0;
  // Creates the entry, or replaces the one of that target name.
  virtual core::Result<core::Ok, OsError> write(const GenericCredential& credential) = 0;
  // Deletes the entry; kErrorNotFound when there is none.
  virtual core::Result<core::Ok, OsError> remove(std::u16string_view target_name) = 0;
  // Every entry whose target name begins with the prefix (empty when none does).
  virtual core::Result<std::vector<GenericCredential>, OsError> list(
      std::u16string_view prefix) = 0;
};

}  // namespace larkspire::desktop::platform
