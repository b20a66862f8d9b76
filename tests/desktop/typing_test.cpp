// Keystroke typing against the fake windows and keyboard, on a clock that never blocks.

#include "larkspire/desktop/integrations/typing.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>

#include "larkspire/desktop/integrations/autotype.hpp"
#include "larkspire/desktop/platform/fake/fake_clock.hpp"
#include "larkspire/desktop/platform/fake/fake_devices.hpp"

namespace larkspire::desktop::integrations {
namespace {

using core::AutotypeKey;
using platform::KeyInput;
using std::chrono::milliseconds;

// Moves on at each sleep, like SteppingClock, and lets a test act at a given time.
class HookedClock final : public platform::Clock {
 public:
  platform::TimePoint now() const override { return inner.now(); }
  // After each sleep, the hook receives the total slept so far, so a test can change the keyboard
  // or windows at a given point in time.
  void sleep_for(milliseconds duration) override {
    inner.sleep_for(duration);
    if (hook) hook(inner.total_slept());
  }
  // The SteppingClock advances its time by each sleep instead of blocking, and keeps the running
  // total the tests compare.
  platform::fake::SteppingClock inner;
  std::function<void(milliseconds slept)> hook;
};

class Typing : public ::testing::Test {
 protected:
  void SetUp() override {
    target = windows.create("Target");
    other = windows.create("Other");
    // The target starts in front; without this, the focus check stops any typing.
    windows.focus(target);
  }
  TypingResult type(std::vector<TypingStep> steps) {
    return type_steps(TypingDevices{clock, windows, keyboard}, target, steps);
  }
  // Wraps one text step as a complete plan.
  static std::vector<TypingStep> text(std::string_view utf8) {
    std::vector<TypingStep> steps;
    steps.push_back(TypingStep::text(utf8));
    return steps;
  }

  HookedClock clock;
  platform::fake::FakeWindows windows;
  platform::fake::FakeKeyboard keyboard;
  platform::WindowHandle target{};
  platform::WindowHandle other{};
};

TEST_F(Typing, TextCharactersPacingAndRecords) {
  struct Case {
    const char* text;
    std::string typed;
    int slept_ms;  // 4 per typed character, 20 for the step
    std::size_t presses;
  };
  // Pacing trace for the first case: "a\r\nb" types a, newline and b, so 3 × 4 + 20 = 32 ms and 3
  // presses.
  const std::vector<Case> cases = {
      {"a\r\nb", "a\nb", 3 * 4 + 20, 3},  // the carriage return is skipped, without pause
      {"x\ty", "x\ty", 3 * 4 + 20, 3},
      {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80", 4 + 20, 2},  // two units, one pause
      {"\xC3\xA9\xE2\x82\xAC", "\xC3\xA9\xE2\x82\xAC", 2 * 4 + 20, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    keyboard.clear();
    // The clock's total keeps growing across cases, so each case measures only its own difference.
    milliseconds before = clock.inner.total_slept();
    ASSERT_TRUE(type(text(c.text)));
    EXPECT_EQ(keyboard.typed(), c.typed);
    EXPECT_EQ(keyboard.calls(), c.presses);
    EXPECT_EQ(clock.inner.total_slept() - before, milliseconds(c.slept_ms));
  }
}

TEST_F(Typing, PressesAreTwoRecordsPerCall) {
  std::vector<TypingStep> steps = text("\xF0\x9F\x98\x80\n");
  ASSERT_TRUE(type(std::move(steps)));
  // Each unit is a down record followed by an up record. The surrogates go in scan with
  // virtual_key 0 and flags 4 then 6. The newline becomes virtual key 0x0D with flags 0 then 2.
  const std::vector<KeyInput> expected = {{0, 0xD83D, 4}, {0, 0xD83D, 6}, {0, 0xDE00, 4},
                                          {0, 0xDE00, 6}, {0x0D, 0, 0},   {0x0D, 0, 2}};
  const std::vector<KeyInput> inputs = keyboard.inputs();
  ASSERT_EQ(inputs.size(), expected.size());
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(inputs[i].virtual_key, expected[i].virtual_key);
    EXPECT_EQ(inputs[i].scan, expected[i].scan);
    EXPECT_EQ(inputs[i].flags, expected[i].flags);
  }
  // Three send calls carry the six records: one per surrogate and one for the newline.
  EXPECT_EQ(keyboard.calls(), 3u);
}

TEST_F(Typing, KeyTableAndDelays) {
  const std::vector<std::pair<AutotypeKey, std::uint16_t>> table = {
      {AutotypeKey::Tab, 0x09},       {AutotypeKey::Enter, 0x0D},  {AutotypeKey::Space, 0x20},
      {AutotypeKey::Backspace, 0x08}, {AutotypeKey::Delete, 0x2E}, {AutotypeKey::Escape, 0x1B},
      {AutotypeKey::Up, 0x26},        {AutotypeKey::Down, 0x28},   {AutotypeKey::Left, 0x25},
      {AutotypeKey::Right, 0x27},     {AutotypeKey::Home, 0x24},   {AutotypeKey::End, 0x23}};
  std::vector<TypingStep> steps;
  for (const auto& [key, vk] : table) steps.push_back(TypingStep::key(key));
  // A 10000-ms delay step, which still gets the 20 ms after each step.
  steps.push_back(TypingStep::delay(10000));
  ASSERT_TRUE(type(std::move(steps)));
  const std::vector<KeyInput> inputs = keyboard.inputs();
  ASSERT_EQ(inputs.size(), 2 * table.size());
  for (std::size_t i = 0; i < table.size(); ++i) {
    SCOPED_TRACE(i);
    // virtual_key_of itself is checked against the table, apart from what reaches the keyboard.
    EXPECT_EQ(virtual_key_of(table[i].first), table[i].second);
    EXPECT_EQ(inputs[2 * i].virtual_key, table[i].second);
    EXPECT_EQ(inputs[2 * i].flags, 0u);
    EXPECT_EQ(inputs[2 * i].scan, 0u);
    EXPECT_EQ(inputs[2 * i + 1].flags, 2u);
  }
  // 20 ms after each key, then the delay and its own 20 ms; keys have no 4-ms pause.
  EXPECT_EQ(clock.inner.total_slept(), milliseconds(12 * 20 + 10000 + 20));
}

TEST_F(Typing, EmptyPlanTypesNothingAndDoesNotAskForTheForegroundWindow) {
  // With no steps, typing returns at once without touching the keyboard or the windows.
  ASSERT_TRUE(type({}));
  EXPECT_EQ(keyboard.calls(), 0u);
  EXPECT_EQ(windows.foreground_calls(), 0u);
}

TEST_F(Typing, ModifierWait) {
  // Ctrl released after one second: typing starts at the next poll.
  keyboard.set_key_down(0x11, true);
  // The hook releases Ctrl once 1000 ms have passed on the clock, so the total is 1000 ms of
  // polls, then 4 ms for the character and 20 ms for the step.
  clock.hook = [&](milliseconds slept) {
    if (slept >= milliseconds(1000)) keyboard.set_key_down(0x11, false);
  };
  ASSERT_TRUE(type(text("a")));
  EXPECT_EQ(keyboard.typed(), "a");
  EXPECT_EQ(clock.inner.total_slept(), milliseconds(1000 + 4 + 20));

  // Any of the five still down past 3 s: nothing is typed. Polls at 0, 20, ..., 3000 are not
  // past the deadline; the one at 3020 is.
  for (int key : {0x11, 0x12, 0x10, 0x5B, 0x5C}) {
    SCOPED_TRACE(key);
    keyboard.clear();
    keyboard.set_key_down(key, true);
    // The hook is cleared so the key stays down for the whole wait.
    clock.hook = nullptr;
    milliseconds before = clock.inner.total_slept();
    auto typed = type(text("a"));
    ASSERT_FALSE(typed);
    EXPECT_EQ(typed.error(), "Release Ctrl, Alt and Shift so the text can be typed.");
    EXPECT_EQ(keyboard.calls(), 0u);
    // 3000 ms of 20-ms polls, plus the one poll past the deadline, gives 3020 ms, with no time
    // spent on typing.
    EXPECT_EQ(clock.inner.total_slept() - before, milliseconds(3020));
    // Releasing the key keeps it from leaking into the next case.
    keyboard.set_key_down(key, false);
  }
}

TEST_F(Typing, FocusIsCheckedBeforeEveryPress) {
  // Another window takes the focus right after the first character of a password.
  keyboard.on_send([&](std::size_t call) {
    // The callback with call 1 runs after the first send, so only "s" gets typed before the check
    // before the second press fails.
    if (call == 1) windows.focus(other);
  });
  auto typed = type(text("secret"));
  ASSERT_FALSE(typed);
  EXPECT_EQ(typed.error(), "The target window lost focus, so typing was stopped.");
  EXPECT_EQ(keyboard.typed(), "s");

  // Nothing in front before a step.
  keyboard.on_send(nullptr);
  keyboard.clear();
  // With no window in front, the check fails before the first press, so no send is made.
  windows.focus(platform::WindowHandle::none);
  typed = type(text("a"));
  ASSERT_FALSE(typed);
  EXPECT_EQ(typed.error(), "The target window lost focus, so typing was stopped.");
  EXPECT_EQ(keyboard.calls(), 0u);
}

TEST_F(Typing, BlockedInjectionStopsAtOnce) {
  // With the second send failing, "b" and the Enter key are never typed. calls() also counts the
  // failed send.
  keyboard.fail_from_call(2, 1);
  std::vector<TypingStep> steps = text("ab");
  steps.push_back(TypingStep::key(AutotypeKey::Enter));
  auto typed = type(std::move(steps));
  ASSERT_FALSE(typed);
  EXPECT_EQ(typed.error(),
            "Windows blocked the keystrokes. The target may be running as administrator.");
  EXPECT_EQ(keyboard.typed(), "a");
  EXPECT_EQ(keyboard.calls(), 2u);
}

TEST(WindowTitle, ReadsAtMost511UnitsAndRepairsSurrogates) {
  platform::fake::FakeWindows windows;
  struct Case {
    std::u16string title;
    std::string expected;
  };
  // The cases are an empty title, a non-ASCII character, a surrogate pair, two unpaired surrogates
  // (each becoming the three-byte replacement character), and 600 units cut to 511.
  const std::vector<Case> cases = {
      {u"", ""},
      {u"Sign in \u2014 Mail", "Sign in \xE2\x80\x94 Mail"},
      {u"\U0001F600", "\xF0\x9F\x98\x80"},
      {std::u16string(u"a") + char16_t(0xD800) + u"b" + char16_t(0xDC00),
       "a\xEF\xBF\xBD"
       "b\xEF\xBF\xBD"},
      {std::u16string(600, u'x'), std::string(511, 'x')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    // A new window per case keeps earlier titles from mixing in.
    platform::WindowHandle window = windows.create("");
    windows.set_title(window, c.title);
    EXPECT_EQ(window_title(windows, window), c.expected);
  }
  // A handle with no window reads as an empty title.
  EXPECT_EQ(window_title(windows, platform::window_handle(0x7777)), "");
}

}  // namespace
}  // namespace larkspire::desktop::integrations
