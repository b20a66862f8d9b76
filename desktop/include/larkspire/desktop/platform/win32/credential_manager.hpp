#pragma once
// Generic credentials of the Credential Manager call for call: CredReadW, CredWriteW and
// CredDeleteW on CRED_TYPE_GENERIC entries. An interface, so that tests can follow the exact
// sequence of a loan.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "larkspire/core/result.hpp"
#include "larkspire/core/secret.hpp"
#include "larkspire/desktop/platform/os_error.hpp"

namespace larkspire::desktop::platform::win32 {

// CRED_PERSIST_* values.
inline constexpr std::uint32_t kCredPersistSession = 1;
inline constexpr std::uint32_t kCredPersistLocalMachine = 2;
inline constexpr std::uint32_t kCredPersistEnterprise = 3;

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

// CredReadW's ERROR_NOT_FOUND.
inline constexpr std::uint32_t kErrorNotFound = 1168;

class CredentialManager {
 public:
  virtual ~CredentialManager() = default;

  // CredReadW(target, CRED_TYPE_GENERIC, 0), the record copied out and released with CredFree.
  // No value when there is no such entry (ERROR_NOT_FOUND); any other failure is the error.
  virtual core::Result<std::optional<GenericCredential>, OsError> read(
      std::u16string_view target_name) = 0;
  // CredWriteW(record, 0): creates the entry, or replaces the one of that target name.
  virtual core::Result<core::Ok, OsError> write(const GenericCredential& credential) = 0;
  // CredDeleteW(target, CRED_TYPE_GENERIC, 0).
  virtual core::Result<core::Ok, OsError> remove(std::u16string_view target_name) = 0;
};

// The system's Credential Manager.
class Win32CredentialManager final : public CredentialManager {
 public:
  core::Result<std::optional<GenericCredential>, OsError> read(
      std::u16string_view target_name) override;
  core::Result<core::Ok, OsError> write(const GenericCredential& credential) override;
  core::Result<core::Ok, OsError> remove(std::u16string_view target_name) override;
};

}  // namespace larkspire::desktop::platform::win32
