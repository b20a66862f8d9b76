#include "larkspire/desktop/platform/fake/fake_credential_store.hpp"

#include <utility>

#include "larkspire/core/unicode.hpp"

namespace larkspire::desktop::platform::fake {
namespace {

std::string key(std::string_view host) {
  return core::to_lower_ascii(host);
}

}  // namespace

struct FakeCredentialStore::Shared {
  mutable std::mutex mutex;
  std::map<std::string, Entry> entries;  // by folded host
  std::optional<OsError> lend_error;
  std::vector<std::string> calls;

  core::Result<core::Ok, OsError> write_locked(const std::string& call, std::string_view host,
                                               std::string_view user_name,
                                               std::string_view password) {
    calls.push_back(call + " " + std::string(host));
    if (lend_error) return core::fail(*lend_error);
    entries.insert_or_assign(key(host), Entry{std::string(host), std::string(user_name),
                                              core::SecretString(password), true, std::nullopt});
    return core::Ok{};
  }
};

class FakeCredentialStore::Loan final : public CredentialLoan {
 public:
  Loan(std::shared_ptr<Shared> shared, std::string host, std::optional<Entry> earlier)
      : shared_(std::move(shared)), host_(std::move(host)), earlier_(std::move(earlier)) {}

  core::Result<core::Ok, OsError> lend_again(std::string_view user_name,
                                             std::string_view password) override {
    std::lock_guard lock(shared_->mutex);
    return shared_->write_locked("lend again", host_, user_name, password);
  }

  void restore() override {
    std::lock_guard lock(shared_->mutex);
    shared_->calls.push_back("restore " + host_);
    if (earlier_) {
      shared_->entries.insert_or_assign(key(host_), *std::exchange(earlier_, std::nullopt));
    } else {
      shared_->entries.erase(key(host_));
    }
  }

 private:
  std::shared_ptr<Shared> shared_;
  const std::string host_;
  std::optional<Entry> earlier_;
};

FakeCredentialStore::FakeCredentialStore() : shared_(std::make_shared<Shared>()) {}
FakeCredentialStore::~FakeCredentialStore() = default;

core::Result<std::unique_ptr<CredentialLoan>, OsError> FakeCredentialStore::lend(
    std::string_view host, std::string_view user_name, std::string_view password) {
  std::lock_guard lock(shared_->mutex);
  std::optional<Entry> earlier;
  if (auto found = shared_->entries.find(key(host)); found != shared_->entries.end()) {
    earlier = found->second;
  }
  LARKSPIRE_TRY(shared_->write_locked("lend", host, user_name, password));
  return std::unique_ptr<CredentialLoan>(
      std::make_unique<Loan>(shared_, std::string(host), std::move(earlier)));
}

void FakeCredentialStore::seed(Entry entry) {
  std::lock_guard lock(shared_->mutex);
  const std::string k = key(entry.host);
  shared_->entries.insert_or_assign(k, std::move(entry));
}

void FakeCredentialStore::fail_lends(std::optional<OsError> error) {
  std::lock_guard lock(shared_->mutex);
  shared_->lend_error = std::move(error);
}

std::optional<FakeCredentialStore::Entry> FakeCredentialStore::get(std::string_view host) const {
  std::lock_guard lock(shared_->mutex);
  auto found = shared_->entries.find(key(host));
  if (found == shared_->entries.end()) return std::nullopt;
  return found->second;
}

std::vector<FakeCredentialStore::Entry> FakeCredentialStore::all() const {
  std::lock_guard lock(shared_->mutex);
  std::vector<Entry> out;
  for (const auto& [k, entry] : shared_->entries) out.push_back(entry);
  return out;
}

std::vector<std::string> FakeCredentialStore::calls() const {
  std::lock_guard lock(shared_->mutex);
  return shared_->calls;
}

}  // namespace larkspire::desktop::platform::fake
