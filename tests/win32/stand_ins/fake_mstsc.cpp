// Stands in for mstsc.exe: records its command line beside itself, copies a connection file
// given as its argument, and reads the credential named by LARKSPIRE_TEST_CREDENTIAL, all before
// it exits (after LARKSPIRE_TEST_LINGER_MS milliseconds, when set).
#include <windows.h>

#include <shellapi.h>
#include <wincred.h>

#include <cstdio>
#include <string>

#include "larkspire/desktop/platform/win32/wide_text.hpp"

namespace {

using larkspire::desktop::platform::win32::to_utf8;

std::wstring own_folder() {
  wchar_t path[MAX_PATH];
  const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring folder(path, length);
  return folder.substr(0, folder.find_last_of(L'\\') + 1);
}

std::wstring environment(const wchar_t* name) {
  wchar_t value[1024];
  const DWORD length = GetEnvironmentVariableW(name, value, 1024);
  if (length == 0 || length >= 1024) return {};
  return std::wstring(value, length);
}

std::string hex(const BYTE* data, DWORD size) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (DWORD i = 0; i < size; ++i) {
    out.push_back(digits[data[i] >> 4]);
    out.push_back(digits[data[i] & 15]);
  }
  return out;
}

}  // namespace

int main() {
  const std::wstring folder = own_folder();
  std::string record = "command_line=" + to_utf8(GetCommandLineW()) + "\n";

  int count = 0;
  wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
  record += "argument_count=" + std::to_string(count - 1) + "\n";
  if (count >= 2) {
    const std::wstring argument = arguments[1];
    record += "argument=" + to_utf8(argument) + "\n";
    if (argument.rfind(L"/v:", 0) != 0) {
      const bool copied =
          CopyFileW(argument.c_str(), (folder + L"connection-copy.rdp").c_str(), FALSE);
      record += std::string("file_copied=") + (copied ? "yes" : "no") + "\n";
    }
  }
  LocalFree(arguments);

  const std::wstring target = environment(L"LARKSPIRE_TEST_CREDENTIAL");
  PCREDENTIALW credential = nullptr;
  if (!target.empty() && CredReadW(target.c_str(), CRED_TYPE_GENERIC, 0, &credential)) {
    record +=
        "credential_user=" + to_utf8(credential->UserName ? credential->UserName : L"") + "\n";
    record +=
        "credential_secret=" + hex(credential->CredentialBlob, credential->CredentialBlobSize) +
        "\n";
    record += "credential_persist=" + std::to_string(credential->Persist) + "\n";
    CredFree(credential);
  } else {
    record += "credential=none\n";
  }

  FILE* out = _wfopen((folder + L"mstsc-record.txt").c_str(), L"wb");
  if (out != nullptr) {
    std::fwrite(record.data(), 1, record.size(), out);
    std::fclose(out);
  }
  const std::wstring linger = environment(L"LARKSPIRE_TEST_LINGER_MS");
  if (!linger.empty()) Sleep(static_cast<DWORD>(std::stoul(linger)));
  return 0;
}
