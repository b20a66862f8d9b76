#pragma once
// An in-memory Credential Manager. Target names compare without regard to ASCII case, as the
// system's do; failures can be scripted per call kind.

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "larkspire/desktop/platform/win32/credential_manager.hpp"

namespace larkspire::desktop::platform::win32::testing {

class FakeCredentialManager final : public CredentialManager {
 public:
  core::Result<std::optional<GenericCredential>, OsError> read(
      std::u16string_view target_name) override;
  core::Result<core::Ok, OsError> write(const GenericCredential& credential) override;
  core::Result<core::Ok, OsError> remove(std::u16string_view target_name) override;

  // ---- Scripting ----
  // Puts the credential in place as if the user had saved it.
  void seed(GenericCredential credential);
  // Every later call of that kind fails with the error, until cleared with none.
  void fail_reads(std::optional<OsError> error);
  void fail_writes(std::optional<OsError> error);
  void fail_removes(std::optional<OsError> error);

  // ---- Reading ----
  std::optional<GenericCredential> get(std::u16string_view target_name) const;
  std::vector<GenericCredential> all() const;
  // "read {target}", "write {target}", "remove {target}" (UTF-8), in order.
  std::vector<std::string> calls() const;

 private:
  static std::u16string key(std::u16string_view target_name);

  mutable std::mutex mutex_;
  std::map<std::u16string, GenericCredential> entries_;
  std::optional<OsError> read_error_;
  std::optional<OsError> write_error_;
  std::optional<OsError> remove_error_;
  std::vector<std::string> calls_;
};

}  // namespace larkspire::desktop::platform::win32::testing
