#pragma once
// An in-memory credential store that records its loans: one entry per host (hosts compare
// without regard to ASCII case, as the system's targets do), marked while lent, with failures on
// demand and a log of the calls.

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "larkspire/core/secret.hpp"
#include "larkspire/desktop/platform/credential_store.hpp"

namespace larkspire::desktop::platform::fake {

class FakeCredentialStore final : public CredentialStore {
 public:
  struct Entry {
    std::string host;
    std::string user_name;
    core::SecretString password;
    // Written by a loan, not saved by the user.
    bool lent = false;
    // What else the user saved with the entry, kept as given.
    std::optional<std::string> comment;

    friend bool operator==(const Entry&, const Entry&) = default;
  };

  FakeCredentialStore();
  ~FakeCredentialStore() override;

  core::Result<std::unique_ptr<CredentialLoan>, OsError> lend(std::string_view host,
                                                              std::string_view user_name,
                                                              std::string_view password) override;

  // ---- Scripting ----
  // Puts the entry in place as if the user had saved it.
  void seed(Entry entry);
  // Every later lend (and lend again) fails with the error, until cleared with none.
  void fail_lends(std::optional<OsError> error);

  // ---- Reading ----
  std::optional<Entry> get(std::string_view host) const;
  std::vector<Entry> all() const;
  // "lend {host}", "lend again {host}", "restore {host}", in order.
  std::vector<std::string> calls() const;

 private:
  struct Shared;
  class Loan;

  std::shared_ptr<Shared> shared_;
};

}  // namespace larkspire::desktop::platform::fake
