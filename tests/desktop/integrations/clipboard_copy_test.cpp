#include "larkspire/desktop/integrations/clipboard_copy.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "desktop/support/result_error.hpp"
#include "desktop/support/thread_test_support.hpp"
#include "larkspire/desktop/commands/frame_texts.hpp"
#include "larkspire/desktop/testing/fake/fake_clipboard.hpp"
#include "larkspire/desktop/testing/fake/fake_clock.hpp"

namespace larkspire::desktop::integrations {
namespace {

using namespace std::chrono_literals;
using platform::fake::FakeClipboard;
using Calls = std::vector<std::string>;

class ClipboardCopyTest : public ::testing::Test {
 protected:
  ~ClipboardCopyTest() override {
    // Wake any clearing thread still asleep, then wait for it.
    testing::join_while_time_passes(threads, clock, 1s);
  }

  std::optional<std::string> copy(std::string_view text, bool secret) {
    return larkspire::testing::error_of(copy_to_clipboard(services, text, secret));
  }
  // Lets the clearing thread's 30 s pass and waits for it to end.
  void let_clearing_run() {
    clock.wait_for_sleepers(1);
    clock.advance(kClipboardClearDelay);
    threads.join_all();
  }

  FakeClipboard clipboard;
  platform::fake::FakeClock clock;
  testing::JoinedThreads threads;
  ShutdownSteps hooks;
  ClipboardServices services{clipboard, clock, threads, hooks};
};

TEST_F(ClipboardCopyTest, PlainCopyIsOneAttemptWithTheTextAsGiven) {
  for (std::string_view text : {"abc", "", "\xC3\xA9", "\xF0\x9F\x98\x80"}) {
    SCOPED_TRACE(std::string(text));
    ASSERT_EQ(copy(text, false), std::nullopt);
    EXPECT_EQ(clipboard.text(), text);
    EXPECT_FALSE(clipboard.secret());
  }
  EXPECT_EQ(clipboard.calls(), Calls(4, "copy"));
  EXPECT_EQ(threads.started(), 0u);
  EXPECT_EQ(hooks.pending(), 0u);
}

TEST_F(ClipboardCopyTest, SecretCopyIsMarkedAndClearedAfter30s) {
  ASSERT_EQ(copy("hunter2", true), std::nullopt);
  EXPECT_EQ(clipboard.calls(), Calls{"copy secret"});
  EXPECT_TRUE(clipboard.secret());
  EXPECT_EQ(threads.started(), 1u);
  EXPECT_EQ(hooks.pending(), 1u);

  clock.wait_for_sleepers(1);
  clock.advance(kClipboardClearDelay - 1ms);
  EXPECT_EQ(clipboard.text(), "hunter2");
  clock.advance(1ms);
  threads.join_all();
  EXPECT_EQ(clipboard.text(), std::nullopt);
  EXPECT_EQ(clipboard.calls(), (Calls{"copy secret", "cleared"}));
  EXPECT_EQ(hooks.pending(), 0u);
}

TEST_F(ClipboardCopyTest, ClearingLeavesAClipboardThatChangedSinceTheCopy) {
  ASSERT_EQ(copy("secret", true), std::nullopt);
  clipboard.write_from_elsewhere("theirs");
  let_clearing_run();
  EXPECT_EQ(clipboard.text(), "theirs");
}

TEST_F(ClipboardCopyTest, OnlyTheLatestOfTwoSecretCopiesClears) {
  ASSERT_EQ(copy("first", true), std::nullopt);
  clock.wait_for_sleepers(1);
  clock.advance(10s);
  ASSERT_EQ(copy("second", true), std::nullopt);
  clock.wait_for_sleepers(2);
  clock.advance(20s);  // the first copy's 30 s
  clock.advance(10s);  // the second copy's 30 s
  threads.join_all();
  EXPECT_EQ(clipboard.text(), std::nullopt);
  // The first copy's clearing found the clipboard changed by the second (the threads may take
  // their turns in either order).
  const auto calls = clipboard.calls();
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "cleared"), 1);
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "changed"), 1);
}

TEST_F(ClipboardCopyTest, BusyClipboardFailsAfterTenAttemptsAndKeepsItsContents) {
  clipboard.write_from_elsewhere("old");
  clipboard.set_in_use(true);
  platform::fake::SteppingClock stepping;
  ClipboardServices busy{clipboard, stepping, threads, hooks};
  EXPECT_EQ(larkspire::testing::error_of(copy_to_clipboard(busy, "new", true)), kClipboardBusyText);
  EXPECT_EQ(clipboard.attempts(), kClipboardOpenAttempts);
  EXPECT_EQ(stepping.total_slept(), 10 * kClipboardOpenPause);
  EXPECT_EQ(clipboard.text(), "old");
  EXPECT_EQ(threads.started(), 0u);
}

TEST_F(ClipboardCopyTest, TenthAttemptStillCounts) {
  clipboard.refuse_attempts(kClipboardOpenAttempts - 1);
  platform::fake::SteppingClock stepping;
  ClipboardServices busy{clipboard, stepping, threads, hooks};
  EXPECT_EQ(larkspire::testing::error_of(copy_to_clipboard(busy, "abc", false)), std::nullopt);
  EXPECT_EQ(stepping.total_slept(), 9 * kClipboardOpenPause);
  EXPECT_EQ(clipboard.text(), "abc");
}

TEST_F(ClipboardCopyTest, FailedCopiesAnswerTheirSentenceAndLeaveNoClearing) {
  const struct {
    platform::CopyOutcome outcome;
    bool secret;
    std::string_view sentence;
  } cases[] = {
      {platform::CopyOutcome::kOutOfMemory, false, kClipboardOutOfMemoryText},
      {platform::CopyOutcome::kOutOfMemory, true, kClipboardOutOfMemoryText},
      {platform::CopyOutcome::kRefused, false, kClipboardWriteFailedText},
      {platform::CopyOutcome::kRefused, true, kClipboardWriteFailedText},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sentence);
    SCOPED_TRACE(c.secret);
    FakeClipboard board;
    ClipboardServices s{board, clock, threads, hooks};
    board.fail_next_copy(c.outcome);
    EXPECT_EQ(larkspire::testing::error_of(copy_to_clipboard(s, "pw", c.secret)), c.sentence);
    EXPECT_EQ(board.attempts(), 1);  // a failure is not retried
    EXPECT_EQ(threads.started(), 0u);
    EXPECT_EQ(hooks.pending(), 0u);
  }
}

TEST_F(ClipboardCopyTest, SecretIsClearedAtOnceWhenItsClearingThreadCannotStart) {
  threads.refuse = true;
  EXPECT_EQ(copy("secret", true), kUnforeseenFailureText);
  EXPECT_EQ(clipboard.text(), std::nullopt);
  EXPECT_EQ(hooks.pending(), 0u);
}

TEST_F(ClipboardCopyTest, QuitClearsAnUnchangedSecretAtOnceAndOnlyOnce) {
  ASSERT_EQ(copy("secret", true), std::nullopt);
  hooks.run_all();
  EXPECT_EQ(clipboard.text(), std::nullopt);
  ASSERT_EQ(copy("plain", false), std::nullopt);
  let_clearing_run();  // the earlier thread finds its work done
  EXPECT_EQ(clipboard.text(), "plain");
}

TEST_F(ClipboardCopyTest, QuitLeavesAClipboardThatChangedSinceTheSecret) {
  ASSERT_EQ(copy("secret", true), std::nullopt);
  clipboard.write_from_elsewhere("theirs");
  hooks.run_all();
  EXPECT_EQ(clipboard.text(), "theirs");
}

// The program that held the clipboard at the 30-s mark wrote to it before letting go: each
// attempt looks at the token again, so that their copy is not emptied.
TEST_F(ClipboardCopyTest, ClearingLeavesACopyMadeWhileTheClipboardWasBusy) {
  // Busy when the delay is over, written to in the pause after that attempt.
  class WritingWhileBusy final : public platform::Clock {
   public:
    explicit WritingWhileBusy(FakeClipboard& board) : board_(board) {}
    platform::TimePoint now() const override { return {}; }
    void sleep_for(std::chrono::milliseconds duration) override {
      if (duration == kClipboardClearDelay) board_.refuse_attempts(1);
      if (duration == kClipboardOpenPause && !written_) {
        board_.write_from_elsewhere("theirs");
        written_ = true;
      }
    }

   private:
    FakeClipboard& board_;
    bool written_ = false;
  } writing{clipboard};
  ASSERT_EQ(larkspire::testing::error_of(
                copy_to_clipboard({clipboard, writing, threads, hooks}, "secret", true)),
            std::nullopt);
  threads.join_all();
  EXPECT_EQ(clipboard.text(), "theirs");
  EXPECT_EQ(clipboard.calls(), (Calls{"copy secret", "busy", "changed"}));
}

// A secret copy whose clearing finds the clipboard held by another program at the 30-s mark:
// answers the attempts made so far, with the clearing thread asleep before its next try.
// The 20-ms pauses between attempts pass at once; the test moves the rest of the time.
class BusyAtClearingTest : public ClipboardCopyTest {
 protected:
  int busy_at_clearing() {
    clock.set_instant_below(kClipboardOpenPause + 1ms);
    EXPECT_EQ(copy("secret", true), std::nullopt);
    clock.wait_for_sleepers(1);
    clipboard.set_in_use(true);
    const int before = clipboard.attempts();
    clock.advance(kClipboardClearDelay);
    EXPECT_TRUE(testing::eventually(
        [&] { return clipboard.attempts() - before == kClipboardOpenAttempts; }));
    EXPECT_TRUE(testing::eventually([&] { return clock.sleepers() == 1; }));
    return clipboard.attempts();
  }
};

TEST_F(BusyAtClearingTest, TheNextTryClearsOnceTheClipboardIsFree) {
  const int attempts = busy_at_clearing();
  EXPECT_EQ(clipboard.text(), "secret");
  clipboard.set_in_use(false);
  clock.advance(kClipboardClearRetryPause);
  threads.join_all();
  EXPECT_EQ(clipboard.text(), std::nullopt);
  EXPECT_EQ(clipboard.attempts() - attempts, 1);
  EXPECT_EQ(hooks.pending(), 0u);
}

TEST_F(BusyAtClearingTest, ATryLeavesAClipboardChangedMeanwhile) {
  const int attempts = busy_at_clearing();
  clipboard.write_from_elsewhere("theirs");  // by the program that held it
  clipboard.set_in_use(false);
  clock.advance(kClipboardClearRetryPause);
  threads.join_all();
  EXPECT_EQ(clipboard.text(), "theirs");
  EXPECT_EQ(clipboard.attempts(), attempts);
  EXPECT_EQ(hooks.pending(), 0u);
}

TEST_F(BusyAtClearingTest, ClearingGivesUpAfterItsLimitWhenTheClipboardStaysBusy) {
  const int attempts = busy_at_clearing();
  testing::join_while_time_passes(threads, clock, kClipboardClearRetryPause);
  const int retries = kClipboardClearRetryLimit / kClipboardClearRetryPause;
  EXPECT_EQ(clipboard.attempts() - attempts, retries * kClipboardOpenAttempts);
  // The whole life of the thread: the delay, the pauses between tries, the open attempts' pauses.
  EXPECT_EQ(clock.total_slept(), kClipboardClearDelay + kClipboardClearRetryLimit +
                                     (retries + 1) * kClipboardOpenAttempts * kClipboardOpenPause);
  EXPECT_EQ(clipboard.text(), "secret");
  EXPECT_EQ(hooks.pending(), 0u);
}

TEST_F(BusyAtClearingTest, QuitWhileTheClipboardIsBusyTriesOnceMore) {
  const int attempts = busy_at_clearing();
  clipboard.set_in_use(false);
  hooks.run_all();
  EXPECT_EQ(clipboard.text(), std::nullopt);
  EXPECT_EQ(clipboard.attempts() - attempts, 1);
  clock.advance(kClipboardClearRetryPause);
  threads.join_all();  // the thread finds the work done
  EXPECT_EQ(clipboard.attempts() - attempts, 1);
}

}  // namespace
}  // namespace larkspire::desktop::integrations
