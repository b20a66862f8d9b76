#pragma once
// An in-memory credential store that outlives the processes using it, as the system's does.
// Target names compare without regard to ASCII case, as the system's do; failures can be
// scripted per call kind, and the calls are logged.

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "larkspire/desktop/platform/credential_store.hpp"

namespace larkspire::desktop::platform::fake {

class FakeCredentialStore final : public CredentialStore {
 public:
  core::Result<std::optional<GenericCredential>, OsError> read(
      std::u16string_view target_name) override;
  core::Result<core::Ok, OsError> write(const GenericCredential& credential) override;
  core::Result<core::Ok, OsError> remove(std::u16string_view target_name) override;
  core::Result<std::vector<GenericCredential>, OsError> list(std::u16string_view prefix) override;

  // ---- Scripting ----
  // Puts the credential in place as if the user had saved it.
  void seed(GenericCredential credential);
  // Every later call of that kind (listing counts as reading) whose target name begins with the
  // prefix (ASCII case ignored) fails with the error, until cleared with none.
  void fail_reads(std::optional<OsError> error, std::u16string_view prefix = {});
  void fail_writes(std::optional<OsError> error, std::u16string_view prefix = {});
  void fail_removes(std::optional<OsError> error, std::u16string_view prefix = {});
  // While cut off, every call fails without effect and is not logged: it stands for the calls
  // that a killed process no longer makes.
  void cut_off(bool cut);

  // ---- Reading ----
  std::optional<GenericCredential> get(std::u16string_view target_name) const;
  std::vector<GenericCredential> all() const;
  // "read {target}", "write {target}", "remove {target}", "list {prefix}" (UTF-8), in order.
  std::vector<std::string> calls() const;

 private:
  struct Fault {
    OsError error;
    std::u16string prefix;  // folded
  };

  static std::u16string key(std::u16string_view target_name);
  // Logs the call; the error it fails with, if any.
  std::optional<OsError> call(std::string_view kind, std::u16string_view name,
                              const std::optional<Fault>& fault);
  static std::optional<Fault> fault(std::optional<OsError> error, std::u16string_view prefix);

  mutable std::mutex mutex_;
  std::map<std::u16string, GenericCredential> entries_;  // by folded target name
  std::optional<Fault> read_fault_;
  std::optional<Fault> write_fault_;
  std::optional<Fault> remove_fault_;
  bool cut_off_ = false;
  std::vector<std::string> calls_;
};

}  // namespace larkspire::desktop::platform::fake
