/*
 * Tests copying text to the system clipboard against a fake clipboard, a fake clock, a thread
 * starter that records its threads and a set of quit hooks, all bundled into ClipboardServices. It
 * checks the UTF-16 bytes that are placed, the open-empty-set-close call order, and the marker
 * formats a secret copy carries. A secret copy starts a clearing thread that sleeps on the fake
 * clock and registers a quit hook. Tests move time only after the thread is asleep, then join it.
 * The busy-clipboard tests count open attempts and slept time to check the retry limits, both when
 * copying and when clearing.
 */
#include "larkspire/desktop/integrations/clipboard_copy.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "desktop/thread_test_support.hpp"
#include "larkspire/desktop/platform/fake/fake_clipboard.hpp"
#include "larkspire/desktop/platform/fake/fake_clock.hpp"

namespace larkspire::desktop::integrations {
namespace {

using namespace std::chrono_literals;
using platform::fake::FakeClipboard;
using Bytes = std::vector<std::uint8_t>;

class ClipboardCopyTest : public ::testing::Test {
 protected:
  // Otherwise a clearing thread still waiting on the fake clock would never wake to be joined.
  ~ClipboardCopyTest() override {
    // Wake any clearing thread still asleep, then wait for it.
    testing::join_while_time_passes(threads, clock, 1s);
  }

  // Copies through the fixture's own services; tests that need another clock build their own
  // services.
  ClipboardError copy(std::string_view text, bool secret) {
    return copy_to_clipboard(services, text, secret);
  }
  // Lets the clearing thread's 30 s pass and waits for it to end.
  void let_clearing_run() {
    // Waiting for the sleeper first makes sure the advance reaches a thread that is already
    // waiting on the clock.
    clock.wait_for_sleepers(1);
    clock.advance(kClipboardClearDelay);
    threads.join_all();
  }
  // Format numbers in the order the clipboard holds them, so tests can check the markers' order.
  std::vector<std::uint32_t> format_numbers() {
    std::vector<std::uint32_t> numbers;
    for (const auto& format : clipboard.formats()) numbers.push_back(format.format);
    return numbers;
  }
  // The expected order for a secret copy: the text first, then the three markers, each looked up
  // by name in the fake.
  std::vector<std::uint32_t> secret_formats() {
    return {platform::kUnicodeTextFormat, clipboard.format_number(kExcludeFromMonitorFormat),
            clipboard.format_number(kCanIncludeInHistoryFormat),
            clipboard.format_number(kCanUploadToCloudFormat)};
  }

  FakeClipboard clipboard;
  platform::fake::FakeClock clock;
  testing::JoinedThreads threads;
  testing::RecordingHooks hooks;
  ClipboardServices services{clipboard, clock, threads, hooks};
};

TEST_F(ClipboardCopyTest, TextIsPlacedAsUtf16WithOneZeroUnit) {
  const struct {
    std::string_view text;
    Bytes bytes;
  } cases[] = {
      {"abc", {'a', 0, 'b', 0, 'c', 0, 0, 0}},
      {"", {0, 0}},
      {"\xC3\xA9", {0xE9, 0, 0, 0}},                         // é
      {"\xF0\x9F\x98\x80", {0x3D, 0xD8, 0x00, 0xDE, 0, 0}},  // a surrogate pair
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.text));
    ASSERT_EQ(copy(c.text, false), std::nullopt);
    EXPECT_EQ(clipboard.data(platform::kUnicodeTextFormat), c.bytes);
    EXPECT_EQ(clipboard.formats().size(), 1u);
  }
  // Plain copies start no clearing thread and register no quit hook.
  EXPECT_EQ(threads.started(), 0u);
  EXPECT_EQ(hooks.pending(), 0u);
}

TEST_F(ClipboardCopyTest, PlainCopyOpensWithOwnWindowEmptiesPlacesAndCloses) {
  ASSERT_EQ(copy("abc", false), std::nullopt);
  // The fake records each call by name, in order; one copy is exactly these four calls.
  EXPECT_EQ(clipboard.calls(), (std::vector<std::string>{"open", "empty", "set 13", "close"}));
  EXPECT_EQ(clipboard.owners(), std::vector<platform::ClipboardOwner>{FakeClipboard::kOwnerWindow});
  EXPECT_FALSE(clipboard.is_open());
  // No allocated block is left unaccounted for once the copy has placed its data.
  EXPECT_EQ(clipboard.live_blocks(), 0u);
}

TEST_F(ClipboardCopyTest, SecretCopyCarriesTheMarkersInOrderAndIsClearedAfter30s) {
  ASSERT_EQ(copy("hunter2", true), std::nullopt);
  EXPECT_EQ(format_numbers(), secret_formats());
  // The markers' data: one zero byte for the first marker, four zero bytes each for the other two.
  EXPECT_EQ(clipboard.data(secret_formats()[1]), Bytes{0});
  EXPECT_EQ(clipboard.data(secret_formats()[2]), Bytes(4, 0));
  EXPECT_EQ(clipboard.data(secret_formats()[3]), Bytes(4, 0));
  EXPECT_EQ(threads.started(), 1u);
  EXPECT_EQ(hooks.pending(), 1u);

  // The text is still there 1 ms before the delay ends and is gone right at it.
  clock.wait_for_sleepers(1);
  clock.advance(kClipboardClearDelay - 1ms);
  EXPECT_EQ(clipboard.text(), "hunter2");
  clock.advance(1ms);
  threads.join_all();
  EXPECT_TRUE(clipboard.formats().empty());
  EXPECT_FALSE(clipboard.is_open());
  EXPECT_EQ(hooks.pending(), 0u);
}

TEST_F(ClipboardCopyTest, ClearingLeavesAClipboardThatChangedSinceTheCopy) {
  ASSERT_EQ(copy("secret", true), std::nullopt);
  // The contents change after the copy, so the clearing thread must leave them alone.
  clipboard.write_from_elsewhere(u"theirs");
  let_clearing_run();
  EXPECT_EQ(clipboard.text(), "theirs");
}

TEST_F(ClipboardCopyTest, OnlyTheLatestOfTwoSecretCopiesClears) {
  // The first copy is made at 0 s and the second at 10 s. At 30 s the first thread wakes, finds a
  // newer copy and does nothing; at 40 s the second thread clears.
  ASSERT_EQ(copy("first", true), std::nullopt);
  clock.wait_for_sleepers(1);
  clock.advance(10s);
  ASSERT_EQ(copy("second", true), std::nullopt);
  clock.wait_for_sleepers(2);
  clock.advance(20s);  // the first copy's 30 s
  clock.advance(10s);  // the second copy's 30 s
  threads.join_all();
  EXPECT_TRUE(clipboard.formats().empty());
  // One empty per copy and one by the second copy's clearing; none by the first's.
  const auto calls = clipboard.calls();
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "empty"), 3);
}

TEST_F(ClipboardCopyTest, BusyClipboardFailsAfterTenAttemptsAndKeepsItsContents) {
  clipboard.write_from_elsewhere(u"old");
  clipboard.set_in_use(true);
  // SteppingClock counts each pause, so the test can check the total slept time.
  platform::fake::SteppingClock stepping;
  ClipboardServices busy{clipboard, stepping, threads, hooks};
  EXPECT_EQ(copy_to_clipboard(busy, "new", true), kClipboardBusyText);
  EXPECT_EQ(clipboard.open_attempts(), kClipboardOpenAttempts);
  // A pause follows each failed attempt: ten failures give ten pauses.
  EXPECT_EQ(stepping.total_slept(), 10 * kClipboardOpenPause);
  EXPECT_EQ(clipboard.text(), "old");
  // A copy that never opened the clipboard starts no clearing thread.
  EXPECT_EQ(threads.started(), 0u);
}

TEST_F(ClipboardCopyTest, TenthAttemptStillCounts) {
  // Nine refusals and then success on the tenth attempt give nine pauses.
  clipboard.refuse_opens(kClipboardOpenAttempts - 1);
  platform::fake::SteppingClock stepping;
  ClipboardServices busy{clipboard, stepping, threads, hooks};
  EXPECT_EQ(copy_to_clipboard(busy, "abc", false), std::nullopt);
  EXPECT_EQ(stepping.total_slept(), 9 * kClipboardOpenPause);
  EXPECT_EQ(clipboard.text(), "abc");
}

TEST_F(ClipboardCopyTest, FailedWritesCloseTheClipboardAndNeverLeaveASecret) {
  enum class Fault { kAllocateText, kAllocateMarker, kRefuseText, kRefuseMarker };
  const struct {
    Fault fault;
    bool secret;
    std::string_view sentence;
  } cases[] = {
      {Fault::kAllocateText, false, kClipboardOutOfMemoryText},
      {Fault::kRefuseText, false, kClipboardWriteFailedText},
      {Fault::kAllocateText, true, kClipboardOutOfMemoryText},
      {Fault::kAllocateMarker, true, kClipboardOutOfMemoryText},
      {Fault::kRefuseMarker, true, kClipboardWriteFailedText},
  };
  for (const auto& c : cases) {
    // fault * 2 + secret gives each of the five cases its own trace number.
    SCOPED_TRACE(static_cast<int>(c.fault) * 2 + c.secret);
    FakeClipboard board;
    ClipboardServices s{board, clock, threads, hooks};
    board.write_from_elsewhere(u"old");
    switch (c.fault) {
      case Fault::kAllocateText:
        // The first allocation is the text's block.
        board.fail_allocation(1);
        break;
      case Fault::kAllocateMarker:
        // In a secret copy the third allocation belongs to a marker, after the text and the first
        // marker.
        board.fail_allocation(3);
        break;
      case Fault::kRefuseText:
        board.refuse_format(platform::kUnicodeTextFormat);
        break;
      case Fault::kRefuseMarker:
        // The fake gives back the same number the copy will look up for this marker name.
        board.refuse_format(board.register_format(kCanUploadToCloudFormat));
        break;
    }
    EXPECT_EQ(copy_to_clipboard(s, "pw", c.secret), c.sentence);
    // Emptied before the failure (the old text) and, for a secret, after it (the new one).
    EXPECT_TRUE(board.formats().empty());
    EXPECT_FALSE(board.is_open());
    // Blocks refused by the fake must still be released, not leaked.
    EXPECT_EQ(board.live_blocks(), 0u);  // refused blocks are freed
    EXPECT_EQ(threads.started(), 0u);
    EXPECT_EQ(hooks.pending(), 0u);
  }
}

TEST_F(ClipboardCopyTest, SecretIsClearedAtOnceWhenItsClearingThreadCannotStart) {
  // Makes the clearing thread fail to start; the copy then reports an abort and removes the secret
  // itself.
  threads.refuse = true;
  EXPECT_EQ(copy("secret", true), kClipboardAbortedText);
  EXPECT_TRUE(clipboard.formats().empty());
  EXPECT_EQ(hooks.pending(), 0u);
}

TEST_F(ClipboardCopyTest, QuitClearsAnUnchangedSecretAtOnceAndOnlyOnce) {
  ASSERT_EQ(copy("secret", true), std::nullopt);
  // Runs the quit hooks as a quit would; the secret's hook clears it at once.
  hooks.run_all();
  EXPECT_TRUE(clipboard.formats().empty());
  ASSERT_EQ(copy("plain", false), std::nullopt);
  let_clearing_run();  // the earlier thread finds its work done
  EXPECT_EQ(clipboard.text(), "plain");
}

TEST_F(ClipboardCopyTest, QuitLeavesAClipboardThatChangedSinceTheSecret) {
  ASSERT_EQ(copy("secret", true), std::nullopt);
  clipboard.write_from_elsewhere(u"theirs");
  hooks.run_all();
  EXPECT_EQ(clipboard.text(), "theirs");
}

// A secret copy whose clearing finds the clipboard held by another program at the 30-s mark:
// answers the open attempts made so far, with the clearing thread asleep before its next try.
// The 20-ms pauses between open attempts pass at once; the test moves the rest of the time.
class BusyAtClearingTest : public ClipboardCopyTest {
 protected:
  int busy_at_clearing() {
    // Sleeps shorter than this end at once, so the 20-ms pauses between attempts need no clock
    // moves. The clearing delay and the retry pause still wait for the test.
    clock.set_instant_below(kClipboardOpenPause + 1ms);
    EXPECT_EQ(copy("secret", true), std::nullopt);
    clock.wait_for_sleepers(1);
    clipboard.set_in_use(true);
    const int before = clipboard.open_attempts();
    // The wake-up lands while the clipboard is held. The helper then waits until all the attempts
    // of one try are spent and the thread is asleep again.
    clock.advance(kClipboardClearDelay);
    EXPECT_TRUE(testing::eventually(
        [&] { return clipboard.open_attempts() - before == kClipboardOpenAttempts; }));
    EXPECT_TRUE(testing::eventually([&] { return clock.sleepers() == 1; }));
    return clipboard.open_attempts();
  }
};

TEST_F(BusyAtClearingTest, TheNextTryClearsOnceTheClipboardIsFree) {
  const int attempts = busy_at_clearing();
  EXPECT_EQ(clipboard.text(), "secret");
  clipboard.set_in_use(false);
  clock.advance(kClipboardClearRetryPause);
  threads.join_all();
  EXPECT_TRUE(clipboard.formats().empty());
  // One more attempt, made after the retry pause, opens and clears.
  EXPECT_EQ(clipboard.open_attempts() - attempts, 1);
  EXPECT_EQ(hooks.pending(), 0u);
}

TEST_F(BusyAtClearingTest, ATryLeavesAClipboardChangedMeanwhile) {
  const int attempts = busy_at_clearing();
  clipboard.write_from_elsewhere(u"theirs");  // by the program that held it
  clipboard.set_in_use(false);
  clock.advance(kClipboardClearRetryPause);
  threads.join_all();
  EXPECT_EQ(clipboard.text(), "theirs");
  // The test expects the try to notice the change without opening the clipboard at all.
  EXPECT_EQ(clipboard.open_attempts(), attempts);
  EXPECT_EQ(hooks.pending(), 0u);
}

TEST_F(BusyAtClearingTest, ClearingGivesUpAfterItsLimitWhenTheClipboardStaysBusy) {
  const int attempts = busy_at_clearing();
  // Keeps moving time in steps of the retry pause until the clearing thread ends.
  testing::join_while_time_passes(threads, clock, kClipboardClearRetryPause);
  // The number of tries after the first; each try spends all its open attempts.
  const int retries = kClipboardClearRetryLimit / kClipboardClearRetryPause;
  EXPECT_EQ(clipboard.open_attempts() - attempts, retries * kClipboardOpenAttempts);
  // The whole life of the thread: the delay, the pauses between tries, the open attempts' pauses.
  EXPECT_EQ(clock.total_slept(), kClipboardClearDelay + kClipboardClearRetryLimit +
                                     (retries + 1) * kClipboardOpenAttempts * kClipboardOpenPause);
  EXPECT_EQ(clipboard.text(), "secret");
  EXPECT_EQ(hooks.pending(), 0u);
}

TEST_F(BusyAtClearingTest, QuitWhileTheClipboardIsBusyTriesOnceMore) {
  const int attempts = busy_at_clearing();
  clipboard.set_in_use(false);
  // The quit hook makes one attempt of its own, which succeeds because the clipboard is free.
  hooks.run_all();
  EXPECT_TRUE(clipboard.formats().empty());
  EXPECT_EQ(clipboard.open_attempts() - attempts, 1);
  clock.advance(kClipboardClearRetryPause);
  threads.join_all();  // the thread finds the work done
  // The thread's later try makes no open attempt, because the quit already cleared.
  EXPECT_EQ(clipboard.open_attempts() - attempts, 1);
}

}  // namespace
}  // namespace larkspire::desktop::integrations
