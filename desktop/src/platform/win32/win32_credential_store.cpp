#include "larkspire/desktop/platform/win32/win32_credential_store.hpp"

#include <optional>
#include <utility>

#include "larkspire/desktop/platform/utf16.hpp"

namespace larkspire::desktop::platform::win32 {
namespace {

using core::SecretBytes;

// The password as UTF-16 little-endian bytes without a terminator.
SecretBytes password_bytes(std::string_view password) {
  SecretBytes bytes;
  bytes.reserve(2 * password.size());  // no reallocation leaves a copy behind
  for_each_utf16_unit(password, [&](char16_t unit) {
    bytes.push_back(static_cast<std::uint8_t>(unit & 0xFF));
    bytes.push_back(static_cast<std::uint8_t>(unit >> 8));
  });
  return bytes;
}

// CredWriteW of a generic credential without comment, alias or attributes.
core::Result<core::Ok, OsError> store_credential(CredentialManager& manager,
                                                 std::u16string_view target_name,
                                                 std::u16string_view user_name,
                                                 const SecretBytes& secret, std::uint32_t persist) {
  GenericCredential record;
  record.target_name = target_name;
  record.user_name = user_name;
  record.secret = secret;  // the record's private copy, wiped when it goes
  record.persist = persist;
  return manager.write(record);
}

core::Result<core::Ok, OsError> store_session_credential(CredentialManager& manager,
                                                         std::u16string_view target_name,
                                                         std::string_view user_name,
                                                         std::string_view password) {
  const SecretBytes secret = password_bytes(password);
  return store_credential(manager, target_name, to_utf16(user_name), secret, kCredPersistSession);
}

class Win32CredentialLoan final : public CredentialLoan {
 public:
  Win32CredentialLoan(CredentialManager& manager, std::u16string target_name,
                      std::optional<GenericCredential> earlier)
      : manager_(manager), target_name_(std::move(target_name)), earlier_(std::move(earlier)) {}

  core::Result<core::Ok, OsError> lend_again(std::string_view user_name,
                                             std::string_view password) override {
    return store_session_credential(manager_, target_name_, user_name, password);
  }

  void restore() override {
    std::optional<GenericCredential> earlier = std::exchange(earlier_, std::nullopt);
    if (earlier) {
      (void)manager_.write(*earlier);
    } else {
      (void)manager_.remove(target_name_);
    }
  }

 private:
  CredentialManager& manager_;
  const std::u16string target_name_;
  std::optional<GenericCredential> earlier_;
};

}  // namespace

core::Result<std::unique_ptr<CredentialLoan>, OsError> Win32CredentialStore::lend(
    std::string_view host, std::string_view user_name, std::string_view password) {
  std::u16string target_name = u"TERMSRV/" + to_utf16(host);
  auto earlier = LARKSPIRE_TRY(manager_.read(target_name));
  LARKSPIRE_TRY(store_session_credential(manager_, target_name, user_name, password));
  return std::unique_ptr<CredentialLoan>(
      std::make_unique<Win32CredentialLoan>(manager_, std::move(target_name), std::move(earlier)));
}

}  // namespace larkspire::desktop::platform::win32
