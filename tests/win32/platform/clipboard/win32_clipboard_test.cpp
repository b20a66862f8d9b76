// The Win32 clipboard's copies and clearings call for call, over recorded calls: the formats and
// their bytes, the blocks, the owner window, and what a failure leaves.

#include "larkspire/desktop/platform/win32/win32_clipboard.hpp"

#include <gtest/gtest.h>

#include "desktop/support/result_error.hpp"
#include "desktop/support/thread_test_support.hpp"
#include "larkspire/desktop/integrations/clipboard_copy.hpp"
#include "larkspire/desktop/testing/fake/fake_clock.hpp"
#include "platform/clipboard/recording_clipboard_calls.hpp"

namespace larkspire::desktop::platform::win32 {
namespace {

using integrations::copy_to_clipboard;
using larkspire::testing::error_of;
using testing::RecordingClipboardCalls;
using Bytes = std::vector<std::uint8_t>;
using Calls = std::vector<std::string>;

// Each test shares one recorder and the Win32Clipboard built over it.
class Win32ClipboardTest : public ::testing::Test {
 protected:
  // Placed formats by number, in the order the recorder holds them.
  std::vector<std::uint32_t> format_numbers() {
    std::vector<std::uint32_t> numbers;
    for (const auto& format : calls.formats()) numbers.push_back(format.format);
    return numbers;
  }
  // The expected order for a secret: text first, then the three markers. A marker name that was
  // never registered shows up as 0 and makes the comparison fail.
  std::vector<std::uint32_t> secret_formats() {
    return {kUnicodeTextFormat, calls.format_number(kExcludeFromMonitorFormat),
            calls.format_number(kCanIncludeInHistoryFormat),
            calls.format_number(kCanUploadToCloudFormat)};
  }

  // Declared before clipboard so that it is built first, since the clipboard is constructed over
  // it.
  RecordingClipboardCalls calls;
  Win32Clipboard clipboard{calls};
};

TEST_F(Win32ClipboardTest, TextIsPlacedAsUtf16WithOneZeroUnit) {
  const struct {
    std::string_view text;
    Bytes bytes;
  } cases[] = {
      {"abc", {'a', 0, 'b', 0, 'c', 0, 0, 0}},
      {"", {0, 0}},
      {"\xC3\xA9", {0xE9, 0, 0, 0}},                         // é
      {"\xF0\x9F\x98\x80", {0x3D, 0xD8, 0x00, 0xDE, 0, 0}},  // a surrogate pair
  };
  // All cases go through the same clipboard, so a single format after each copy shows that every
  // copy empties the previous one.
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.text));
    ASSERT_EQ(clipboard.copy(c.text, false), CopyOutcome::kCopied);
    EXPECT_EQ(calls.data(kUnicodeTextFormat), c.bytes);
    EXPECT_EQ(calls.formats().size(), 1u);
  }
}

TEST_F(Win32ClipboardTest, PlainCopyOpensWithOwnWindowEmptiesPlacesAndCloses) {
  ASSERT_EQ(clipboard.copy("abc", false), CopyOutcome::kCopied);
  // One open, one empty, one set of the text format and a close. The block passed to set_data is
  // handed over, so no block is left alive.
  EXPECT_EQ(calls.calls(), (Calls{"open", "empty", "set 13", "close"}));
  EXPECT_EQ(calls.owners(), std::vector<ClipboardOwner>{RecordingClipboardCalls::kOwnerWindow});
  EXPECT_FALSE(calls.is_open());
  EXPECT_EQ(calls.live_blocks(), 0u);
}

TEST_F(Win32ClipboardTest, SecretCopyCarriesTheMarkersInOrder) {
  ASSERT_EQ(clipboard.copy("hunter2", true), CopyOutcome::kCopied);
  EXPECT_EQ(format_numbers(), secret_formats());
  EXPECT_EQ(calls.data(secret_formats()[1]), Bytes{0});
  EXPECT_EQ(calls.data(secret_formats()[2]), Bytes(4, 0));
  EXPECT_EQ(calls.data(secret_formats()[3]), Bytes(4, 0));
  // After a copy, the change token is the sequence number as the copy left it.
  EXPECT_EQ(clipboard.change_token(), calls.sequence_number());
}

TEST_F(Win32ClipboardTest, FailedWritesCloseTheClipboardAndNeverLeaveASecret) {
  enum class Fault { kAllocateText, kAllocateMarker, kRefuseText, kRefuseMarker };
  const struct {
    Fault fault;
    bool secret;
    CopyOutcome outcome;
  } cases[] = {
      {Fault::kAllocateText, false, CopyOutcome::kOutOfMemory},
      {Fault::kRefuseText, false, CopyOutcome::kRefused},
      {Fault::kAllocateText, true, CopyOutcome::kOutOfMemory},
      {Fault::kAllocateMarker, true, CopyOutcome::kOutOfMemory},
      {Fault::kRefuseMarker, true, CopyOutcome::kRefused},
  };
  for (const auto& c : cases) {
    // Tags each case as fault times two plus the secret flag, so kRefuseMarker with a secret shows
    // as 7.
    SCOPED_TRACE(static_cast<int>(c.fault) * 2 + c.secret);
    // A fresh recorder per case, so scripted faults and blocks cannot carry over.
    RecordingClipboardCalls board;
    Win32Clipboard copier{board};
    // Prior contents, so that an empty clipboard afterwards shows the copier emptied it.
    board.write_from_elsewhere(u"old");
    switch (c.fault) {
      case Fault::kAllocateText:
        board.fail_allocation(1);
        break;
      case Fault::kAllocateMarker:
        // Fails the third allocation, one past the text's block.
        board.fail_allocation(3);
        break;
      case Fault::kRefuseText:
        board.refuse_format(kUnicodeTextFormat);
        break;
      case Fault::kRefuseMarker:
        // Registering the name first gives it its number, and the copier's own registration later
        // returns that same number, which this refusal then matches.
        board.refuse_format(board.register_format(kCanUploadToCloudFormat));
        break;
    }
    EXPECT_EQ(copier.copy("pw", c.secret), c.outcome);
    // Emptied before the failure (the old text) and, for a secret, after it (the new one).
    EXPECT_TRUE(board.formats().empty());
    EXPECT_FALSE(board.is_open());
    EXPECT_EQ(board.live_blocks(), 0u);  // refused blocks are freed
  }
}

TEST_F(Win32ClipboardTest, ClearingReadsTheSequenceNumberFirstAndOpensOnlyWhenUnchanged) {
  ASSERT_EQ(clipboard.copy("secret", true), CopyOutcome::kCopied);
  const ChangeToken token = clipboard.change_token();
  const std::size_t copied = calls.calls().size();

  calls.set_in_use(true);
  // Held by another program: the clearing reports kBusy and logs a refused open.
  EXPECT_EQ(clipboard.clear_if_unchanged(token), ClearOutcome::kBusy);
  calls.set_in_use(false);
  EXPECT_EQ(clipboard.clear_if_unchanged(token), ClearOutcome::kCleared);
  EXPECT_TRUE(calls.formats().empty());
  EXPECT_FALSE(calls.is_open());
  // Emptying moved the number on: a second clearing leaves the clipboard alone.
  EXPECT_EQ(clipboard.clear_if_unchanged(token), ClearOutcome::kChanged);
  const Calls all = calls.calls();
  EXPECT_EQ(Calls(all.begin() + static_cast<std::ptrdiff_t>(copied), all.end()),
            (Calls{"open-refused", "open", "empty", "close"}));
}

// The copy logic over the Win32 clipboard: ten OpenClipboard calls, 20 ms apart, before giving
// up on a clipboard that another program holds.
TEST_F(Win32ClipboardTest, BusyClipboardIsOpenedTenTimesAndKeepsItsContents) {
  calls.write_from_elsewhere(u"old");
  calls.set_in_use(true);
  // A stepping clock records the pauses instead of waiting, so total_slept counts them exactly.
  fake::SteppingClock stepping;
  desktop::testing::JoinedThreads threads;
  integrations::ShutdownSteps hooks;
  EXPECT_EQ(error_of(copy_to_clipboard({clipboard, stepping, threads, hooks}, "new", true)),
            integrations::kClipboardBusyText);
  // Each attempt is refused and nothing else is called, so the old contents are never emptied.
  EXPECT_EQ(calls.calls(), Calls(integrations::kClipboardOpenAttempts, "open-refused"));
  EXPECT_EQ(stepping.total_slept(), 10 * integrations::kClipboardOpenPause);
  EXPECT_EQ(calls.text(), "old");
  // A failed copy starts no clearing thread.
  EXPECT_EQ(threads.started(), 0u);
}

}  // namespace
}  // namespace larkspire::desktop::platform::win32
