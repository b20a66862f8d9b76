#pragma once
// Linux has no Credential Manager. The Remote Desktop launch lends its credential to the process
// that starts the client; here that lending stays inside this process: entries live in memory
// only, until the launch's watcher puts the entry back (removes it), and their secrets are wiped
// when they go. Target names compare without regard to ASCII case, as Windows compares them.

#include <map>
#include <mutex>

#include "larkspire/desktop/platform/credential_store.hpp"

namespace larkspire::desktop::platform::linux {

class MemoryCredentialStore final : public CredentialStore {
 public:
  OsResult<std::optional<GenericCredential>> read(std::u16string_view target_name) override;
  OsStatus write(const GenericCredential& credential) override;
  OsStatus remove(std::u16string_view target_name) override;

 private:
  std::mutex mutex_;
  std::map<std::u16string, GenericCredential> entries_;  // by folded target name
};

}  // namespace larkspire::desktop::platform::linux
