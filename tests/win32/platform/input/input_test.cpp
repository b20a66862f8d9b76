#include <windows.h>

#include <gtest/gtest.h>

#include "larkspire/desktop/platform/win32/wide_text.hpp"
#include "larkspire/desktop/platform/win32/win32_idle_time.hpp"
#include "larkspire/desktop/platform/win32/win32_input.hpp"
#include "support/test_support.hpp"
#include "support/test_window.hpp"

namespace larkspire::desktop::platform::win32 {
namespace {

using testing::KeyMessage;
using testing::pump_until;
using testing::TestWindow;

// One press as typing sends it: a key-down and a key-up record in one call.
bool send_key_press(std::uint16_t virtual_key) {
  const KeyInput press[] = {{virtual_key, 0, 0}, {virtual_key, 0, kKeyEventKeyUp}};
  return Win32InputCalls().send_input(press) == 2;
}

bool send_unicode_press(std::uint16_t unit) {
  const KeyInput press[] = {{0, unit, kKeyEventUnicode},
                            {0, unit, kKeyEventUnicode | kKeyEventKeyUp}};
  return Win32InputCalls().send_input(press) == 2;
}

bool key_is_down(int virtual_key) {
  return Win32InputCalls().async_key_state(virtual_key) < 0;
}

std::string window_title(WindowHandle window) {
  return Win32WindowSystem().window_title(window);
}

TEST(KeyboardInput, UnicodeUnitsArriveAsCharacters) {
  TestWindow window(L"Typing target");
  ASSERT_TRUE(window.bring_to_front());
  // é, €, and the two surrogates of U+1F511.
  const std::uint16_t units[] = {0x00E9, 0x20AC, 0xD83D, 0xDD11, 'x'};
  for (std::uint16_t unit : units) ASSERT_TRUE(send_unicode_press(unit));
  ASSERT_TRUE(pump_until([&] { return window.received_of(WM_CHAR).size() >= 5; }));
  const std::vector<KeyMessage> expected = {
      {WM_CHAR, 0x00E9}, {WM_CHAR, 0x20AC}, {WM_CHAR, 0xD83D}, {WM_CHAR, 0xDD11}, {WM_CHAR, 'x'}};
  EXPECT_EQ(window.received_of(WM_CHAR), expected);
}

TEST(KeyboardInput, SpecialKeysArriveAsKeyDownAndUp) {
  TestWindow window(L"Typing target");
  ASSERT_TRUE(window.bring_to_front());
  const std::uint16_t keys[] = {VK_TAB, VK_RETURN, VK_SPACE, VK_BACK,  VK_DELETE, VK_ESCAPE,
                                VK_UP,  VK_DOWN,   VK_LEFT,  VK_RIGHT, VK_HOME,   VK_END};
  for (std::uint16_t key : keys) ASSERT_TRUE(send_key_press(key));
  ASSERT_TRUE(pump_until([&] { return window.received_of(WM_KEYUP).size() >= std::size(keys); }));
  std::vector<KeyMessage> downs, ups;
  for (std::uint16_t key : keys) {
    downs.push_back({WM_KEYDOWN, key});
    ups.push_back({WM_KEYUP, key});
  }
  EXPECT_EQ(window.received_of(WM_KEYDOWN), downs);
  EXPECT_EQ(window.received_of(WM_KEYUP), ups);
  // Tab and Enter also type their characters, as a keyboard would.
  const auto chars = window.received_of(WM_CHAR);
  ASSERT_GE(chars.size(), 2u);
  EXPECT_EQ(chars[0], (KeyMessage{WM_CHAR, '\t'}));
  EXPECT_EQ(chars[1], (KeyMessage{WM_CHAR, '\r'}));
}

TEST(KeyboardInput, ModifierStateFollowsTheKeys) {
  for (int key : {VK_CONTROL, VK_MENU, VK_SHIFT, VK_LWIN, VK_RWIN}) {
    SCOPED_TRACE(key);
    EXPECT_FALSE(key_is_down(key));
  }
  INPUT down{};
  down.type = INPUT_KEYBOARD;
  down.ki.wVk = VK_SHIFT;
  ASSERT_EQ(SendInput(1, &down, sizeof(INPUT)), 1u);
  EXPECT_TRUE(pump_until([] { return key_is_down(VK_SHIFT); }, 2000));
  INPUT up = down;
  up.ki.dwFlags = KEYEVENTF_KEYUP;
  ASSERT_EQ(SendInput(1, &up, sizeof(INPUT)), 1u);
  EXPECT_TRUE(pump_until([] { return !key_is_down(VK_SHIFT); }, 2000));
}

TEST(KeyboardInput, InputResetsTheIdleTime) {
  ASSERT_TRUE(send_key_press(VK_SHIFT));
  Win32IdleCalls calls;
  const auto idle = Win32IdleTime(calls).idle_time();
  ASSERT_TRUE(idle.has_value());
  EXPECT_LT(*idle, std::chrono::milliseconds(5000));
}

TEST(KeyboardInput, NothingToSendInsertsNothing) {
  EXPECT_EQ(Win32InputCalls().send_input({}), 0u);
}

TEST(DesktopWindows, ForegroundTitlesAndLiveness) {
  Win32WindowSystem windows;
  TestWindow first(L"Sign in \u2013 Caf\u00E9");
  TestWindow second(std::wstring(600, L'w'));
  ASSERT_TRUE(first.bring_to_front());
  EXPECT_EQ(windows.foreground_window(), first.window());
  EXPECT_EQ(window_title(first.window()), "Sign in \u2013 Caf\u00E9");
  EXPECT_EQ(window_title(second.window()), std::string(511, 'w'));
  // Unpaired surrogates become U+FFFD; a pair is one character.
  TestWindow third(
      std::wstring{L'a', wchar_t(0xD800), L'b', wchar_t(0xDC00), wchar_t(0xD83D), wchar_t(0xDE00)});
  EXPECT_EQ(window_title(third.window()),
            "a\xEF\xBF\xBD"
            "b\xEF\xBF\xBD\xF0\x9F\x98\x80");

  EXPECT_TRUE(windows.set_foreground_window(second.window()));
  EXPECT_TRUE(pump_until([&] { return GetForegroundWindow() == second.handle(); }));
  EXPECT_EQ(windows.foreground_window(), second.window());

  const WindowHandle gone = first.window();
  EXPECT_TRUE(windows.is_window(gone));
  DestroyWindow(first.handle());
  EXPECT_FALSE(windows.is_window(gone));
  EXPECT_EQ(window_title(gone), "");
  EXPECT_FALSE(windows.is_window(WindowHandle::none));
}

}  // namespace
}  // namespace larkspire::desktop::platform::win32
