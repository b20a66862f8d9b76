#include "larkspire/desktop/platform/win32/credential_manager.hpp"

#include <wincred.h>
#include <windows.h>

#include "larkspire/desktop/platform/win32/system_error.hpp"
#include "larkspire/desktop/platform/win32/wide_text.hpp"

namespace larkspire::desktop::platform::win32 {
namespace {

void wipe(std::vector<std::uint8_t>& bytes) {
  if (!bytes.empty()) SecureZeroMemory(bytes.data(), bytes.size());
  bytes.clear();
}

std::optional<std::string> optional_text(const wchar_t* text) {
  if (text == nullptr) return std::nullopt;
  return to_utf8(text);
}

GenericCredential from_record(const CREDENTIALW& record) {
  GenericCredential credential;
  credential.target = record.TargetName ? to_utf8(record.TargetName) : std::string();
  credential.user_name = record.UserName ? to_utf8(record.UserName) : std::string();
  if (record.CredentialBlob != nullptr && record.CredentialBlobSize > 0) {
    credential.secret.assign(record.CredentialBlob,
                             record.CredentialBlob + record.CredentialBlobSize);
  }
  credential.persist = record.Persist;
  credential.comment = optional_text(record.Comment);
  credential.target_alias = optional_text(record.TargetAlias);
  for (DWORD i = 0; i < record.AttributeCount; ++i) {
    const CREDENTIAL_ATTRIBUTEW& attribute = record.Attributes[i];
    CredentialAttribute copy;
    copy.keyword = attribute.Keyword ? to_utf8(attribute.Keyword) : std::string();
    copy.flags = attribute.Flags;
    if (attribute.Value != nullptr) {
      copy.value.assign(attribute.Value, attribute.Value + attribute.ValueSize);
    }
    credential.attributes.push_back(std::move(copy));
  }
  return credential;
}

wchar_t* optional_pointer(std::optional<std::wstring>& text) {
  return text ? text->data() : nullptr;
}

}  // namespace

GenericCredential& GenericCredential::operator=(const GenericCredential& other) {
  if (this != &other) {
    wipe(secret);
    target = other.target;
    user_name = other.user_name;
    secret = other.secret;
    persist = other.persist;
    comment = other.comment;
    target_alias = other.target_alias;
    attributes = other.attributes;
  }
  return *this;
}

GenericCredential& GenericCredential::operator=(GenericCredential&& other) noexcept {
  if (this != &other) {
    wipe(secret);
    target = std::move(other.target);
    user_name = std::move(other.user_name);
    secret = std::move(other.secret);
    persist = other.persist;
    comment = std::move(other.comment);
    target_alias = std::move(other.target_alias);
    attributes = std::move(other.attributes);
  }
  return *this;
}

GenericCredential::~GenericCredential() {
  wipe(secret);
}

core::Result<std::optional<GenericCredential>, OsError> read_generic_credential(
    std::string_view target) {
  const std::wstring wide_target = to_wide(target);
  PCREDENTIALW record = nullptr;
  if (!CredReadW(wide_target.c_str(), CRED_TYPE_GENERIC, 0, &record)) {
    const DWORD code = GetLastError();
    if (code == ERROR_NOT_FOUND) return std::optional<GenericCredential>();
    return core::fail(os_error_from_code(code));
  }
  std::optional<GenericCredential> credential = from_record(*record);
  if (record->CredentialBlob != nullptr) {
    SecureZeroMemory(record->CredentialBlob, record->CredentialBlobSize);
  }
  CredFree(record);
  return credential;
}

std::optional<OsError> write_generic_credential(const GenericCredential& credential) {
  std::wstring target = to_wide(credential.target);
  std::wstring user_name = to_wide(credential.user_name);
  std::optional<std::wstring> comment, alias;
  if (credential.comment) comment = to_wide(*credential.comment);
  if (credential.target_alias) alias = to_wide(*credential.target_alias);

  std::vector<std::uint8_t> secret = credential.secret;
  std::vector<std::wstring> keywords;
  std::vector<std::vector<std::uint8_t>> values;
  std::vector<CREDENTIAL_ATTRIBUTEW> attributes;
  keywords.reserve(credential.attributes.size());
  values.reserve(credential.attributes.size());
  for (const CredentialAttribute& attribute : credential.attributes) {
    keywords.push_back(to_wide(attribute.keyword));
    values.push_back(attribute.value);
    CREDENTIAL_ATTRIBUTEW entry{};
    entry.Keyword = keywords.back().data();
    entry.Flags = attribute.flags;
    entry.ValueSize = static_cast<DWORD>(values.back().size());
    entry.Value = values.back().empty() ? nullptr : values.back().data();
    attributes.push_back(entry);
  }

  CREDENTIALW record{};
  record.Flags = 0;
  record.Type = CRED_TYPE_GENERIC;
  record.TargetName = target.data();
  record.Comment = optional_pointer(comment);
  record.CredentialBlobSize = static_cast<DWORD>(secret.size());
  record.CredentialBlob = secret.empty() ? nullptr : secret.data();
  record.Persist = credential.persist;
  record.AttributeCount = static_cast<DWORD>(attributes.size());
  record.Attributes = attributes.empty() ? nullptr : attributes.data();
  record.TargetAlias = optional_pointer(alias);
  record.UserName = user_name.data();

  const bool written = CredWriteW(&record, 0) != FALSE;
  const DWORD code = written ? 0 : GetLastError();
  wipe(secret);
  if (!written) return os_error_from_code(code);
  return std::nullopt;
}

std::optional<OsError> delete_generic_credential(std::string_view target) {
  const std::wstring wide_target = to_wide(target);
  if (!CredDeleteW(wide_target.c_str(), CRED_TYPE_GENERIC, 0)) return last_os_error();
  return std::nullopt;
}

}  // namespace larkspire::desktop::platform::win32
