/*
 * Drives copy_to_clipboard over the real Win32 clipboard and checks the result by reading it back
 * with plain Win32 calls. Each fixture test builds a MessageWindow, wraps its handle in
 * Win32ClipboardCalls and a Win32Clipboard, and passes that to ClipboardServices together with a
 * HurriedClock, system threads and the ShutdownSteps that hold any pending clearing. A secret copy
 * adds three marker formats and schedules a clearing, which the HurriedClock cuts from 30 s to 300
 * ms. Because of that, wait_for_clearings has to pump this thread's messages until nothing is
 * pending. Other tests put another program's text on the clipboard, or hold the clipboard open, to
 * check that such contents are left alone.
 */
#include "larkspire/desktop/integrations/clipboard_copy.hpp"

#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "desktop/support/hurried_clock.hpp"
#include "desktop/support/result_error.hpp"
#include "desktop/support/thread_test_support.hpp"
#include "larkspire/desktop/platform/win32/message_window.hpp"
#include "larkspire/desktop/platform/win32/win32_clipboard.hpp"
#include "larkspire/desktop/platform/win32/win32_platform.hpp"
#include "support/test_support.hpp"

namespace larkspire::desktop::platform::win32 {
namespace {

using integrations::copy_to_clipboard;
using larkspire::testing::error_of;

// Must be called with the clipboard open. The copy covers GlobalSize bytes, which can exceed what
// the writer asked for. An absent format or a failed lock gives an empty vector.
std::vector<std::uint8_t> bytes_of(UINT format) {
  std::vector<std::uint8_t> bytes;
  if (HANDLE data = GetClipboardData(format)) {
    if (const auto* locked = static_cast<const std::uint8_t*>(GlobalLock(data))) {
      bytes.assign(locked, locked + GlobalSize(data));
      GlobalUnlock(data);
    }
  }
  return bytes;
}

UINT format_named(const wchar_t* name) {
  return RegisterClipboardFormatW(name);
}

struct Placed {
  std::vector<std::uint8_t> text;
  bool exclude = false, history = false, cloud = false;
  std::vector<std::uint8_t> exclude_data, history_data, cloud_data;
};

// Returns an empty Placed if the clipboard cannot be opened. Registering a name that is already
// registered gives back the same number, so these numbers match the ones the copy used.
Placed what_is_placed() {
  Placed placed;
  if (!OpenClipboard(nullptr)) return placed;
  placed.text = bytes_of(CF_UNICODETEXT);
  const UINT exclude = format_named(L"ExcludeClipboardContentFromMonitorProcessing");
  const UINT history = format_named(L"CanIncludeInClipboardHistory");
  const UINT cloud = format_named(L"CanUploadToCloudClipboard");
  // Presence and bytes are read separately, so a marker with an empty block still counts as
  // present.
  placed.exclude = IsClipboardFormatAvailable(exclude);
  placed.history = IsClipboardFormatAvailable(history);
  placed.cloud = IsClipboardFormatAvailable(cloud);
  placed.exclude_data = bytes_of(exclude);
  placed.history_data = bytes_of(history);
  placed.cloud_data = bytes_of(cloud);
  CloseClipboard();
  return placed;
}

// Another program's copy, through a window of its own.
void copy_elsewhere(const std::wstring& text) {
  auto window = MessageWindow::create();
  ASSERT_TRUE(window);
  ASSERT_TRUE(OpenClipboard(reinterpret_cast<HWND>((*window)->handle())));
  EmptyClipboard();
  // The size includes the terminating zero unit, so "old contents" (12 units) takes 26 bytes.
  const std::size_t size = (text.size() + 1) * sizeof(wchar_t);
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, size);
  std::memcpy(GlobalLock(block), text.c_str(), size);
  GlobalUnlock(block);
  SetClipboardData(CF_UNICODETEXT, block);
  CloseClipboard();
}

// Builds little-endian UTF-16 with one zero unit appended, matching the clipboard's CF_UNICODETEXT
// layout: L"abc" gives 'a',0,'b',0,'c',0,0,0.
std::vector<std::uint8_t> utf16z(const std::wstring& text) {
  std::vector<std::uint8_t> bytes;
  for (wchar_t unit : text + L'\0') {
    bytes.push_back(static_cast<std::uint8_t>(unit & 0xFF));
    bytes.push_back(static_cast<std::uint8_t>(unit >> 8));
  }
  return bytes;
}

// Wine may round a block up; the data is the start of it.
bool starts_with(const std::vector<std::uint8_t>& bytes, const std::vector<std::uint8_t>& head) {
  return bytes.size() >= head.size() && std::equal(head.begin(), head.end(), bytes.begin());
}

class ClipboardCopyTest : public ::testing::Test {
 protected:
  // The window is created first because both the calls object and the clipboard are built on its
  // handle.
  void SetUp() override {
    auto created = MessageWindow::create();
    ASSERT_TRUE(created);
    window_ = std::move(created).value();
    calls_ = std::make_unique<Win32ClipboardCalls>(window_->handle());
    clipboard_ = std::make_unique<Win32Clipboard>(*calls_);
  }

  // The clearing thread's EmptyClipboard sends WM_DESTROYCLIPBOARD to the owner window, whose
  // thread (this one, as the program's main thread) must keep serving messages meanwhile.
  bool wait_for_clearings() {
    // Waits at most 5000 ms. Returns false if a clearing is still pending by then.
    return testing::pump_until([&] { return hooks_.pending() == 0; }, 5000);
  }
  // A clearing left over from a failed test would otherwise run after the window is gone.
  void TearDown() override { wait_for_clearings(); }

  integrations::ClipboardServices services() { return {*clipboard_, clock_, threads_, hooks_}; }

  std::unique_ptr<MessageWindow> window_;
  std::unique_ptr<Win32ClipboardCalls> calls_;
  std::unique_ptr<Win32Clipboard> clipboard_;
  desktop::testing::HurriedClock clock_;
  SystemThreads threads_;
  integrations::ShutdownSteps hooks_;
};

TEST_F(ClipboardCopyTest, SecretCarriesTheThreeMarkersAndIsClearedAfterTheDelay) {
  // The UTF-8 bytes C3 A4 decode to the single unit U+00E4, as the expected text shows.
  ASSERT_EQ(error_of(copy_to_clipboard(services(), "p\xC3\xA4ss", true)), std::nullopt);
  const Placed placed = what_is_placed();
  EXPECT_TRUE(starts_with(placed.text, utf16z(L"p\u00E4ss")));
  EXPECT_TRUE(placed.exclude && placed.history && placed.cloud);
  // The exclusion marker is one zero byte. The two permission markers are four zero bytes each.
  EXPECT_TRUE(starts_with(placed.exclude_data, {0}));
  EXPECT_TRUE(starts_with(placed.history_data, {0, 0, 0, 0}));
  EXPECT_TRUE(starts_with(placed.cloud_data, {0, 0, 0, 0}));
  EXPECT_EQ(hooks_.pending(), 1u);  // the clearing waits

  // 30 s, hurried to 300 ms.
  EXPECT_TRUE(wait_for_clearings());
  const Placed after = what_is_placed();
  // The clearing also empties the clipboard of the marker formats, not only of the text.
  EXPECT_TRUE(after.text.empty());
  EXPECT_FALSE(after.exclude || after.history || after.cloud);
}

TEST_F(ClipboardCopyTest, PlainCopyHasNoMarkersAndStays) {
  ASSERT_EQ(error_of(copy_to_clipboard(services(), "abc", false)), std::nullopt);
  const Placed placed = what_is_placed();
  EXPECT_TRUE(starts_with(placed.text, utf16z(L"abc")));
  EXPECT_FALSE(placed.exclude || placed.history || placed.cloud);
  EXPECT_EQ(hooks_.pending(), 0u);
  // Waits longer than a hurried 30 s (300 ms), so a scheduled clearing would have emptied the
  // clipboard by now.
  Sleep(500);
  EXPECT_TRUE(starts_with(what_is_placed().text, utf16z(L"abc")));

  // UTF-16 with one zero unit: nothing but it for an empty text, a pair for a character
  // beyond U+FFFF.
  ASSERT_EQ(error_of(copy_to_clipboard(services(), "", false)), std::nullopt);
  EXPECT_TRUE(starts_with(what_is_placed().text, {0, 0}));
  ASSERT_EQ(error_of(copy_to_clipboard(services(), "\xC3\xA9\xF0\x9F\x98\x80", false)),
            std::nullopt);
  // U+00E9 is one unit (E9 00). The four-byte UTF-8 sequence becomes the surrogate pair D83D DE00,
  // each unit stored low byte first, followed by the zero unit.
  EXPECT_TRUE(starts_with(what_is_placed().text, {0xE9, 0, 0x3D, 0xD8, 0x00, 0xDE, 0, 0}));
}

// The other program's copy changes the clipboard after the secret, so the pending clearing finds
// it changed and leaves its text in place.
TEST_F(ClipboardCopyTest, ALaterCopyElsewhereIsLeftAlone) {
  ASSERT_EQ(error_of(copy_to_clipboard(services(), "secret", true)), std::nullopt);
  copy_elsewhere(L"someone else's");
  EXPECT_TRUE(wait_for_clearings());
  EXPECT_TRUE(starts_with(what_is_placed().text, utf16z(L"someone else's")));
}

TEST_F(ClipboardCopyTest, ClipboardHeldByAnotherProgramIsReportedAndUntouched) {
  copy_elsewhere(L"old contents");
  testing::ClipboardHolder holder;
  ASSERT_TRUE(holder.holding());
  // Timed with the real clock: HurriedClock only shortens sleeps of a second or more, so the 20-ms
  // pauses run at full length.
  const auto started = std::chrono::steady_clock::now();
  const auto error = error_of(copy_to_clipboard(services(), "secret", true));
  const auto waited = std::chrono::steady_clock::now() - started;
  // Released before the assertions, so a failing assertion cannot leave the clipboard held.
  holder.release();
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(*error, "The clipboard is in use by another program.");
  EXPECT_GE(waited, std::chrono::milliseconds(200));  // ten 20-ms pauses
  // A failed copy schedules no clearing.
  EXPECT_EQ(hooks_.pending(), 0u);
  EXPECT_TRUE(starts_with(what_is_placed().text, utf16z(L"old contents")));
}

// Uses the platform's own services instead of the fixture, to check that copies are made under the
// platform's hidden window.
TEST(Win32PlatformClipboard, CopiesAreOwnedByTheHiddenWindow) {
  auto created = Win32Platform::create();
  ASSERT_TRUE(created);
  Win32Platform& win32 = **created;
  Platform& platform = win32.platform();
  integrations::ShutdownSteps hooks;
  ASSERT_EQ(error_of(copy_to_clipboard(
                {platform.clipboard, platform.clock, platform.threads, hooks}, "x", false)),
            std::nullopt);
  ASSERT_TRUE(OpenClipboard(nullptr));
  EXPECT_EQ(GetClipboardOwner(), reinterpret_cast<HWND>(win32.window().handle()));
  CloseClipboard();
}

}  // namespace
}  // namespace larkspire::desktop::platform::win32
