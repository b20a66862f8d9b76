#include "larkspire/desktop/integrations/rdp_launch.hpp"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "desktop/support/hurried_clock.hpp"
#include "desktop/support/thread_test_support.hpp"
#include "larkspire/desktop/platform/lending_remote_desktop.hpp"
#include "larkspire/desktop/platform/win32/credential_manager.hpp"
#include "larkspire/desktop/platform/win32/wide_text.hpp"
#include "larkspire/desktop/platform/win32/win32_file_system.hpp"
#include "larkspire/desktop/platform/win32/win32_process_launcher.hpp"
#include "larkspire/desktop/platform/win32/win32_remote_desktop.hpp"
#include "support/test_support.hpp"

namespace larkspire::desktop::platform::win32 {
namespace {

using core::RdpData;
using integrations::launch_rdp;
using testing::file_exists;
using testing::program_folder;
using testing::read_file;
using testing::folder_text;
using larkspire::testing::TempFolder;

constexpr char16_t kTarget[] = u"TERMSRV/rdp-test.example";

std::string text_of(const std::vector<std::uint8_t>& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

// The value of "name=" in the stand-in's record, or "(none)".
std::string recorded(const std::string& record, const std::string& name) {
  const std::size_t at = record.find(name + "=");
  if (at == std::string::npos) return "(none)";
  const std::size_t start = at + name.size() + 1;
  return record.substr(start, record.find('\n', start) - start);
}

std::string hex_utf16(const std::u16string& text) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (char16_t unit : text) {
    for (int byte : {unit & 0xFF, unit >> 8}) {
      out.push_back(digits[byte >> 4]);
      out.push_back(digits[byte & 15]);
    }
  }
  return out;
}

RdpData item(std::optional<std::string> gateway = std::nullopt) {
  RdpData data;
  data.host = "rdp-test.example";
  data.port = 3390;
  data.username = "alice";
  data.password = "s3cr\xC3\xA9t";
  data.domain = "CORP";
  data.gateway = std::move(gateway);
  return data;
}

// mstsc.exe is the stand-in, under a SystemRoot of the test's own.
class RdpLaunchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    system32_ = folder_text(system_root_) + L"System32\\";
    ASSERT_TRUE(CreateDirectoryW(system32_.c_str(), nullptr));
    ASSERT_TRUE(CopyFileW((program_folder() + L"" LARKSPIRE_FAKE_MSTSC).c_str(),
                          (system32_ + L"mstsc.exe").c_str(), FALSE));
    SetEnvironmentVariableW(L"SystemRoot", folder_text(system_root_).c_str());
    SetEnvironmentVariableW(L"LARKSPIRE_TEST_CREDENTIAL",
                            reinterpret_cast<const wchar_t*>(kTarget));
    remove_entry_and_notes();
  }
  void TearDown() override {
    SetEnvironmentVariableW(L"LARKSPIRE_TEST_CREDENTIAL", nullptr);
    remove_entry_and_notes();
  }
  void remove_entry_and_notes() {
    for (std::u16string_view prefix : {std::u16string_view(), kRdpBackupPrefix, kRdpLentPrefix}) {
      (void)credentials_.remove(std::u16string(prefix) + kTarget);
    }
  }
  // The notes of the loans, none once every loan is given back.
  std::size_t notes() {
    std::size_t count = 0;
    for (std::u16string_view prefix : {kRdpBackupPrefix, kRdpLentPrefix}) {
      auto listed = credentials_.list(prefix);
      EXPECT_TRUE(listed);
      if (listed) count += listed->size();
    }
    return count;
  }

  integrations::RdpServices services() { return {lending_, clock_, threads_, hooks_}; }

  // The watcher has put the entry back once no launch holds it.
  bool wait_for_watchers() {
    for (int i = 0; i < 500 && lending_.active_loans() > 0; ++i) Sleep(10);
    return lending_.active_loans() == 0;
  }

  // The watcher gives the loan back before it removes the client's files.
  static bool removed_soon(const std::wstring& path) {
    for (int i = 0; i < 500 && file_exists(path); ++i) Sleep(10);
    return !file_exists(path);
  }

  std::string record() { return text_of(read_file(system32_ + L"mstsc-record.txt")); }

  TempFolder system_root_{"larkspire-test"};
  std::wstring system32_;
  Win32CredentialManager credentials_;
  Win32ProcessLauncher processes_;
  Win32FileSystem files_;
  Win32RemoteDesktop remote_{files_, processes_};
  desktop::testing::HurriedClock clock_;
  SystemThreads threads_;
  integrations::ShutdownSteps hooks_;
  LendingRemoteDesktop lending_{remote_, credentials_};
};

TEST_F(RdpLaunchTest, AddressArgumentAndTemporaryCredentialThenDeleted) {
  ASSERT_EQ(launch_rdp(services(), item()), std::nullopt);
  ASSERT_TRUE(wait_for_watchers());
  const std::string seen = record();
  EXPECT_EQ(recorded(seen, "argument_count"), "1") << seen;
  EXPECT_EQ(recorded(seen, "argument"), "/v:rdp-test.example:3390");
  EXPECT_EQ(recorded(seen, "credential_user"), "CORP\\alice");
  EXPECT_EQ(recorded(seen, "credential_secret"), hex_utf16(u"s3cr\u00E9t"));
  EXPECT_EQ(recorded(seen, "credential_persist"), "1");
  // There was no entry before: none is left, nor its note.
  auto after = credentials_.read(kTarget);
  ASSERT_TRUE(after);
  EXPECT_FALSE(after->has_value());
  EXPECT_EQ(notes(), 0u);
}

TEST_F(RdpLaunchTest, GatewayConnectionFileAndTheUsersOwnCredentialRestored) {
  GenericCredential own;
  own.target_name = kTarget;
  own.user_name = u"me";
  own.secret = core::SecretBytes(std::vector<std::uint8_t>{'m', 0, 'y', 0});
  own.persist = kCredPersistLocalMachine;
  own.comment = u"mine";
  own.target_alias = u"home";
  ASSERT_TRUE(credentials_.write(own));

  RdpData data = item("  gw.example\t");
  data.port = 3389;
  data.username = "al\tice";
  ASSERT_EQ(launch_rdp(services(), std::move(data)), std::nullopt);
  ASSERT_TRUE(wait_for_watchers());

  const std::string seen = record();
  const std::string path = recorded(seen, "argument");
  EXPECT_EQ(recorded(seen, "file_copied"), "yes") << seen;
  auto temp = files_.temp_folder();
  ASSERT_TRUE(temp);
  EXPECT_EQ(path.rfind(*temp + "larkspire-", 0), 0u) << path;
  EXPECT_EQ(path.size(), temp->size() + std::string("larkspire-").size() + 36 + 4);
  EXPECT_EQ(path.substr(path.size() - 4), ".rdp");
  EXPECT_TRUE(removed_soon(to_wide(path)));  // deleted with the entry put back

  std::wstring expected =
      L"\uFEFF"
      L"full address:s:rdp-test.example\r\n"
      L"username:s:CORP\\alice\r\n"
      L"prompt for credentials:i:0\r\n"
      L"gatewayhostname:s:gw.example\r\n"
      L"gatewayusagemethod:i:1\r\n"
      L"gatewayprofileusagemethod:i:1\r\n"
      L"gatewaycredentialssource:i:0\r\n"
      L"promptcredentialonce:i:1\r\n";
  const auto copy = read_file(system32_ + L"connection-copy.rdp");
  ASSERT_EQ(copy.size(), expected.size() * 2);
  EXPECT_EQ(std::wstring(reinterpret_cast<const wchar_t*>(copy.data()), copy.size() / 2), expected);
  // The credential that mstsc.exe read kept the tab the file left out.
  EXPECT_EQ(recorded(seen, "credential_user"), "CORP\\al\tice");

  auto restored = credentials_.read(kTarget);
  ASSERT_TRUE(restored && restored->has_value());
  EXPECT_EQ((*restored)->user_name, own.user_name);
  EXPECT_EQ((*restored)->secret, own.secret);
  EXPECT_EQ((*restored)->persist, own.persist);
  EXPECT_EQ((*restored)->comment, own.comment);
  EXPECT_EQ((*restored)->target_alias, own.target_alias);
  EXPECT_EQ(notes(), 0u);
}

TEST_F(RdpLaunchTest, ProgramThatCannotStartLeavesNoFileAndTheEntryAsItWas) {
  ASSERT_TRUE(DeleteFileW((system32_ + L"mstsc.exe").c_str()));
  GenericCredential own;
  own.target_name = kTarget;
  own.user_name = u"me";
  own.persist = kCredPersistLocalMachine;
  ASSERT_TRUE(credentials_.write(own));

  auto temp = files_.temp_folder();
  ASSERT_TRUE(temp);
  const auto error = launch_rdp(services(), item("gw.example"));
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(error->rfind("Could not start Remote Desktop: ", 0), 0u) << *error;
  EXPECT_NE(error->find(" (os error 2)"), std::string::npos) << *error;
  EXPECT_EQ(error->find('\n'), std::string::npos);
  EXPECT_EQ(lending_.active_loans(), 0u);

  WIN32_FIND_DATAW entry;
  HANDLE left = FindFirstFileW(to_wide(*temp + "larkspire-*.rdp").c_str(), &entry);
  EXPECT_EQ(left, INVALID_HANDLE_VALUE) << to_utf8(entry.cFileName);
  if (left != INVALID_HANDLE_VALUE) FindClose(left);
  auto after = credentials_.read(kTarget);
  ASSERT_TRUE(after && after->has_value());
  EXPECT_EQ((*after)->user_name, u"me");
  EXPECT_TRUE((*after)->secret.empty());
  EXPECT_EQ(notes(), 0u);
}

TEST_F(RdpLaunchTest, WithoutSystemRootTheWindowsFolderIsUsed) {
  SetEnvironmentVariableW(L"SystemRoot", nullptr);
  EXPECT_EQ(mstsc_path(files_), "C:\\Windows\\System32\\mstsc.exe");
  SetEnvironmentVariableW(L"SystemRoot", folder_text(system_root_).c_str());
  EXPECT_EQ(mstsc_path(files_), to_utf8(system32_) + "mstsc.exe");
}

}  // namespace
}  // namespace larkspire::desktop::platform::win32
