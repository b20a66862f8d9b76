/*
 * Reads, writes, deletes and lists generic credentials in the Windows credential store as
 * GenericCredential values. Read and list copy every field out, wipe the system's secret bytes and
 * only then call CredFree; write builds private UTF-16 and byte copies that live until CredWriteW
 * returns. A missing target is an empty result for read and list but an error for remove.
 */
#include <windows.h>

#include <wincred.h>

#include "larkspire/core/secret.hpp"
#include "larkspire/desktop/platform/win32/credential_manager.hpp"
#include "larkspire/desktop/platform/win32/system_error.hpp"

namespace larkspire::desktop::platform::win32 {
namespace {

std::u16string text_of(const wchar_t* text) {
  if (text == nullptr) return {};
  // Reads up to the system string's zero terminator.
  return std::u16string(reinterpret_cast<const char16_t*>(text));
}

// Keeps an absent field apart from an empty one, so a null comment stays absent after a round
// trip.
std::optional<std::u16string> optional_text(const wchar_t* text) {
  if (text == nullptr) return std::nullopt;
  return text_of(text);
}

// The terminated UTF-16 of a text, as the Cred calls take it.
std::wstring terminated(std::u16string_view text) {
  // Each char16_t unit is widened unchanged, and c_str() supplies the terminator.
  return std::wstring(text.begin(), text.end());
}

GenericCredential copy_out(const CREDENTIALW& record) {
  GenericCredential credential;
  credential.target_name = text_of(record.TargetName);
  credential.user_name = text_of(record.UserName);
  // A null or empty blob leaves the secret empty.
  if (record.CredentialBlob != nullptr && record.CredentialBlobSize > 0) {
    credential.secret.assign(record.CredentialBlob,
                             record.CredentialBlob + record.CredentialBlobSize);
  }
  credential.persist = record.Persist;
  credential.comment = optional_text(record.Comment);
  credential.target_alias = optional_text(record.TargetAlias);
  // Attributes are copied in order, and keyword text and value bytes are owned by the copy, not by
  // the record.
  for (DWORD i = 0; i < record.AttributeCount; ++i) {
    const CREDENTIAL_ATTRIBUTEW& attribute = record.Attributes[i];
    CredentialAttribute copy;
    copy.keyword = text_of(attribute.Keyword);
    copy.flags = attribute.Flags;
    if (attribute.Value != nullptr && attribute.ValueSize > 0) {
      copy.value.assign(attribute.Value, attribute.Value + attribute.ValueSize);
    }
    credential.attributes.push_back(std::move(copy));
  }
  return credential;
}

// The system's copy of a secret, before CredFree lets it go.
void wipe_blob(CREDENTIALW& record) {
  if (record.CredentialBlob != nullptr) {
    core::wipe_bytes(record.CredentialBlob, record.CredentialBlobSize);
  }
}

}  // namespace

core::Result<std::optional<GenericCredential>, OsError> Win32CredentialManager::read(
    std::u16string_view target_name) {
  const std::wstring target = terminated(target_name);
  PCREDENTIALW record = nullptr;
  if (!CredReadW(target.c_str(), CRED_TYPE_GENERIC, 0, &record)) {
    const DWORD code = GetLastError();
    // Not found is a success holding no credential, e.g. reading an unknown target returns an
    // empty optional.
    if (code == ERROR_NOT_FOUND) return std::optional<GenericCredential>();
    return core::fail(os_error_from_code(code));
  }
  std::optional<GenericCredential> credential = copy_out(*record);
  // The copy is taken before the wipe, which would otherwise leave it reading zeros.
  wipe_blob(*record);
  CredFree(record);
  return credential;
}

core::Result<core::Ok, OsError> Win32CredentialManager::write(const GenericCredential& credential) {
  std::wstring target = terminated(credential.target_name);
  std::wstring user_name = terminated(credential.user_name);
  std::optional<std::wstring> comment, alias;
  if (credential.comment) comment = terminated(*credential.comment);
  if (credential.target_alias) alias = terminated(*credential.target_alias);

  // Private copies: CredWriteW takes non-const pointers.
  core::SecretBytes secret = credential.secret;
  // Both vectors are reserved before the loop so push_back never reallocates; entries point into
  // these elements, and a reallocation could move a short keyword's inline storage and leave a
  // dangling pointer.
  std::vector<std::wstring> keywords;
  std::vector<core::SecretBytes> values;
  std::vector<CREDENTIAL_ATTRIBUTEW> attributes;
  keywords.reserve(credential.attributes.size());
  values.reserve(credential.attributes.size());
  for (const CredentialAttribute& attribute : credential.attributes) {
    keywords.push_back(terminated(attribute.keyword));
    values.push_back(attribute.value);
    CREDENTIAL_ATTRIBUTEW entry{};
    entry.Keyword = keywords.back().data();
    entry.Flags = attribute.flags;
    entry.ValueSize = static_cast<DWORD>(values.back().size());
    // An empty value passes null with size 0.
    entry.Value = values.back().empty() ? nullptr : values.back().data();
    attributes.push_back(entry);
  }

  CREDENTIALW record{};
  record.Flags = 0;
  // Only generic credentials are written, matching the type read and remove ask for.
  record.Type = CRED_TYPE_GENERIC;
  record.TargetName = target.data();
  record.Comment = comment ? comment->data() : nullptr;
  record.CredentialBlobSize = static_cast<DWORD>(secret.size());
  record.CredentialBlob = secret.empty() ? nullptr : secret.data();
  record.Persist = credential.persist;
  record.AttributeCount = static_cast<DWORD>(attributes.size());
  record.Attributes = attributes.empty() ? nullptr : attributes.data();
  record.TargetAlias = alias ? alias->data() : nullptr;
  record.UserName = user_name.data();

  // CredWriteW replaces any existing credential with the same target name and type.
  if (!CredWriteW(&record, 0)) return core::fail(last_os_error());
  return core::Ok{};
}

core::Result<core::Ok, OsError> Win32CredentialManager::remove(std::u16string_view target_name) {
  const std::wstring target = terminated(target_name);
  // Deleting a missing target is reported as an error here, unlike read and list.
  if (!CredDeleteW(target.c_str(), CRED_TYPE_GENERIC, 0)) return core::fail(last_os_error());
  return core::Ok{};
}

core::Result<std::vector<GenericCredential>, OsError> Win32CredentialManager::list(
    std::u16string_view prefix) {
  // The trailing star makes the filter a prefix match; e.g. prefix "app/" lists targets starting
  // with app/, and an empty prefix gives "*".
  const std::wstring filter = terminated(prefix) + L"*";
  DWORD count = 0;
  PCREDENTIALW* records = nullptr;
  if (!CredEnumerateW(filter.c_str(), 0, &count, &records)) {
    const DWORD code = GetLastError();
    if (code == ERROR_NOT_FOUND) return std::vector<GenericCredential>();
    return core::fail(os_error_from_code(code));
  }
  std::vector<GenericCredential> credentials;
  for (DWORD i = 0; i < count; ++i) {
    // Other credential types are skipped, but every record's blob is still wiped before the single
    // CredFree of the whole array.
    if (records[i]->Type == CRED_TYPE_GENERIC) credentials.push_back(copy_out(*records[i]));
    wipe_blob(*records[i]);
  }
  CredFree(records);
  return credentials;
}

}  // namespace larkspire::desktop::platform::win32
