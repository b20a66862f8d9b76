#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "larkspire/desktop/platform/win32/system_error.hpp"
#include "larkspire/desktop/platform/win32/wide_text.hpp"

namespace larkspire::desktop::platform::win32 {
namespace {

TEST(WideText, RoundTripsAndReplacesWhatIsIllFormed) {
  struct Case {
    std::string utf8;
    std::wstring utf16;
  };
  const Case cases[] = {
      {"", L""},
      {"abc", L"abc"},
      {"\xC3\xA9t\xC3\xA9", L"\u00E9t\u00E9"},
      {"\xE2\x82\xAC", L"\u20AC"},
      {"\xF0\x9F\x94\x91", std::wstring{wchar_t(0xD83D), wchar_t(0xDD11)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.utf8);
    EXPECT_EQ(to_wide(c.utf8), c.utf16);
    EXPECT_EQ(to_utf8(c.utf16), c.utf8);
  }
  EXPECT_EQ(to_wide("a\xFF"
                    "b"),
            L"a\uFFFDb");
  EXPECT_EQ(to_wide("\xE2\x82"), L"\uFFFD");      // truncated sequence: one replacement
  // An encoded surrogate: one replacement a byte, as the core reads it (no byte of it starts a
  // well-formed sequence).
  EXPECT_EQ(to_wide("\xED\xA0\x80"), L"\uFFFD\uFFFD\uFFFD");
  EXPECT_EQ(to_utf8(std::wstring{wchar_t(0xD83D), L'x'}), "\xEF\xBF\xBDx");
  EXPECT_EQ(to_utf8(std::wstring{wchar_t(0xDD11)}), "\xEF\xBF\xBD");
}

TEST(WideText, WipeLeavesNoUnitsBehind) {
  std::wstring secret = L"correct horse battery staple";
  const wchar_t* buffer = secret.data();
  const std::size_t units = secret.size();
  wipe_wide(secret);
  EXPECT_TRUE(secret.empty());
  for (std::size_t i = 0; i < units; ++i) EXPECT_EQ(buffer[i], L'\0');
}

TEST(SystemError, MessageLosesItsLineBreakAndTextCarriesTheCode) {
  const OsError error = os_error_from_code(ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(error.code, 2u);
  ASSERT_FALSE(error.message.empty());
  EXPECT_NE(error.message.back(), '\n');
  EXPECT_NE(error.message.back(), '\r');
  EXPECT_EQ(os_error_text(error), error.message + " (os error 2)");

  SetLastError(ERROR_ACCESS_DENIED);
  EXPECT_EQ(last_os_error().code, 5u);
}

}  // namespace
}  // namespace larkspire::desktop::platform::win32
