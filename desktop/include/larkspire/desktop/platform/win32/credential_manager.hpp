#pragma once
// Generic credentials of the Windows Credential Manager (CredReadW, CredWriteW, CredDeleteW).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "larkspire/core/result.hpp"
#include "larkspire/desktop/platform/os_error.hpp"

namespace larkspire::desktop::platform::win32 {

inline constexpr std::uint32_t kPersistSession = 1;  // CRED_PERSIST_SESSION

struct CredentialAttribute {
  std::string keyword;
  std::uint32_t flags = 0;
  std::vector<std::uint8_t> value;
};

// One generic credential. Its secret is wiped when the record is let go.
struct GenericCredential {
  GenericCredential() = default;
  GenericCredential(const GenericCredential&) = default;
  GenericCredential(GenericCredential&&) noexcept = default;
  GenericCredential& operator=(const GenericCredential& other);
  GenericCredential& operator=(GenericCredential&& other) noexcept;
  ~GenericCredential();

  std::string target;
  std::string user_name;  // empty for a credential without one
  std::vector<std::uint8_t> secret;
  std::uint32_t persist = kPersistSession;
  std::optional<std::string> comment;
  std::optional<std::string> target_alias;
  std::vector<CredentialAttribute> attributes;
};

// The credential of that target, none when there is none (ERROR_NOT_FOUND), or the failure.
core::Result<std::optional<GenericCredential>, OsError> read_generic_credential(
    std::string_view target);

// Creates the credential or replaces the one of the same target. Its private copy of the secret
// is wiped whatever the outcome.
std::optional<OsError> write_generic_credential(const GenericCredential& credential);

std::optional<OsError> delete_generic_credential(std::string_view target);

}  // namespace larkspire::desktop::platform::win32
