#include <windows.h>

#include <gtest/gtest.h>
#include <shellapi.h>

#include <string>

#include "larkspire/desktop/platform/win32/wide_text.hpp"
#include "larkspire/desktop/platform/win32/win32_file_system.hpp"
#include "larkspire/desktop/platform/win32/win32_process_launcher.hpp"
#include "support/test_support.hpp"

namespace larkspire::desktop::platform::win32 {
namespace {

using testing::file_exists;
using testing::program_folder;
using testing::read_file;
using testing::folder_text;
using larkspire::testing::TempFolder;

std::string record_of(const std::wstring& folder) {
  const auto bytes = read_file(folder + L"mstsc-record.txt");
  return std::string(bytes.begin(), bytes.end());
}

bool wait_until_ended(ChildProcess& child) {
  for (int i = 0; i < 500; ++i) {
    auto ended = child.has_ended();
    if (!ended) return false;
    if (*ended) return true;
    Sleep(20);
  }
  return false;
}

TEST(CommandLine, QuotesWhatCommandLineToArgvReadsBack) {
  const std::wstring arguments[] = {
      L"/v:host:3390", L"C:\\Users\\A B\\Temp\\larkspire-x.rdp", L"", L"a\"b", L"ends\\",
      L"with blank\\", L"\\\\server\\share\\x y\\\"q\"",
  };
  for (const std::wstring& argument : arguments) {
    SCOPED_TRACE(to_utf8(argument));
    const std::wstring line = command_line(L"C:\\Windows Path\\mstsc.exe", argument);
    int count = 0;
    wchar_t** parsed = CommandLineToArgvW(line.c_str(), &count);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(std::wstring(parsed[0]), L"C:\\Windows Path\\mstsc.exe");
    EXPECT_EQ(std::wstring(parsed[1]), argument);
    LocalFree(parsed);
  }
  EXPECT_EQ(command_line(L"C:\\W\\mstsc.exe", L"/v:h"), L"C:\\W\\mstsc.exe /v:h");
}

TEST(ProcessLauncher, StartsTheProgramWithOneArgumentAndSeesItEnd) {
  TempFolder folder{"larkspire-test"};
  const std::wstring program = folder_text(folder) + L"mstsc.exe";
  ASSERT_TRUE(
      CopyFileW((program_folder() + L"" LARKSPIRE_FAKE_MSTSC).c_str(), program.c_str(), FALSE));
  Win32ProcessLauncher launcher;
  SetEnvironmentVariableW(L"LARKSPIRE_TEST_LINGER_MS", L"300");
  auto child = launcher.start(to_utf8(program), "/v:[fe80::1]:3390");
  SetEnvironmentVariableW(L"LARKSPIRE_TEST_LINGER_MS", nullptr);
  ASSERT_TRUE(child) << os_error_text(child.error());
  auto running = (*child)->has_ended();
  ASSERT_TRUE(running);
  EXPECT_FALSE(*running);  // still lingering
  ASSERT_TRUE(wait_until_ended(**child));
  const std::string record = record_of(folder_text(folder));
  EXPECT_NE(record.find("argument_count=1\n"), std::string::npos) << record;
  EXPECT_NE(record.find("argument=/v:[fe80::1]:3390\n"), std::string::npos) << record;
}

TEST(ProcessLauncher, MissingProgramIsTheSystemError) {
  TempFolder folder{"larkspire-test"};
  Win32ProcessLauncher launcher;
  auto child = launcher.start(to_utf8(folder_text(folder) + L"System32\\mstsc.exe"), "/v:host");
  ASSERT_FALSE(child);
  EXPECT_TRUE(child.error().code == ERROR_FILE_NOT_FOUND ||
              child.error().code == ERROR_PATH_NOT_FOUND)
      << child.error().code;
  EXPECT_FALSE(child.error().message.empty());
}

TEST(FileSystem, WritesReplacesAndRemovesFiles) {
  TempFolder folder{"larkspire-test"};
  Win32FileSystem files;
  const std::string path = to_utf8(folder_text(folder)) + "larkspire-\u00E9.rdp";
  const std::vector<std::uint8_t> first = {0xFF, 0xFE, 'a', 0, '\r', 0, '\n', 0};
  ASSERT_TRUE(files.write_file(path, first));
  EXPECT_EQ(read_file(to_wide(path)), first);
  const std::vector<std::uint8_t> second = {0xFF, 0xFE};
  ASSERT_TRUE(files.write_file(path, second));
  EXPECT_EQ(read_file(to_wide(path)), second);
  ASSERT_TRUE(files.remove_file(path));
  EXPECT_FALSE(file_exists(to_wide(path)));
  const core::Result<core::Ok, OsError> again = files.remove_file(path);
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().code, static_cast<std::uint32_t>(ERROR_FILE_NOT_FOUND));

  const core::Result<core::Ok, OsError> no_folder =
      files.write_file(to_utf8(folder_text(folder)) + "missing\\x.rdp", first);
  ASSERT_FALSE(no_folder);
  EXPECT_EQ(no_folder.error().code, static_cast<std::uint32_t>(ERROR_PATH_NOT_FOUND));
}

TEST(FileSystem, TempFolderAndEnvironment) {
  Win32FileSystem files;
  auto temp = files.temp_folder();
  ASSERT_TRUE(temp);
  ASSERT_FALSE(temp->empty());
  EXPECT_EQ(temp->back(), '\\');
  EXPECT_TRUE(file_exists(to_wide(*temp)));

  SetEnvironmentVariableW(L"LARKSPIRE_TEST_VALUE", L"C:\\W\u00EEndows");
  EXPECT_EQ(files.environment("LARKSPIRE_TEST_VALUE"), "C:\\W\u00EEndows");
  SetEnvironmentVariableW(L"LARKSPIRE_TEST_VALUE", L"");
  EXPECT_EQ(files.environment("LARKSPIRE_TEST_VALUE"), "");
  SetEnvironmentVariableW(L"LARKSPIRE_TEST_VALUE", nullptr);
  EXPECT_EQ(files.environment("LARKSPIRE_TEST_VALUE"), std::nullopt);
}

}  // namespace
}  // namespace larkspire::desktop::platform::win32
