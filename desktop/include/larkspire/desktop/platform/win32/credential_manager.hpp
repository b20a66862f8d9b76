#pragma once
// The system's Credential Manager, call for call: CredReadW, CredWriteW, CredDeleteW and
// CredEnumerateW on CRED_TYPE_GENERIC entries.

#include "larkspire/desktop/platform/credential_store.hpp"

namespace larkspire::desktop::platform::win32 {

class Win32CredentialManager final : public CredentialStore {
 public:
  // CredReadW(target, CRED_TYPE_GENERIC, 0), the record copied out and released with CredFree.
  core::Result<std::optional<GenericCredential>, OsError> read(
      std::u16string_view target_name) override;
  // CredWriteW(record, 0).
  core::Result<core::Ok, OsError> write(const GenericCredential& credential) override;
  // CredDeleteW(target, CRED_TYPE_GENERIC, 0).
  core::Result<core::Ok, OsError> remove(std::u16string_view target_name) override;
  // CredEnumerateW("{prefix}*", 0), the generic entries among them.
  core::Result<std::vector<GenericCredential>, OsError> list(std::u16string_view prefix) override;
};

}  // namespace larkspire::desktop::platform::win32
