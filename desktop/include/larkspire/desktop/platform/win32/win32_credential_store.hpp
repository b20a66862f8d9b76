#pragma once
// Generic credentials of the Windows Credential Manager.

#include "larkspire/desktop/platform/credential_store.hpp"

namespace larkspire::desktop::platform::win32 {

class Win32CredentialStore : public CredentialStore {
 public:
  OsResult<std::optional<GenericCredential>> read(std::u16string_view target_name) override;
  OsStatus write(const GenericCredential& credential) override;
  OsStatus remove(std::u16string_view target_name) override;
};

}  // namespace larkspire::desktop::platform::win32
