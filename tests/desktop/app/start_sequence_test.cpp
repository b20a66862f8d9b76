// The start sequence over a fake platform: the order of its steps, and each failure's text on
// standard error and exit status.

#include "larkspire/desktop/app/start_sequence.hpp"

#include <gtest/gtest.h>

#include <deque>
#include <fstream>
#include <future>
#include <optional>
#include <thread>

#include "client/temp_folder.hpp"
#include "larkspire/desktop/runtime/app_state.hpp"
#include "larkspire/desktop/testing/headless_shell.hpp"

namespace larkspire::desktop {
namespace {

namespace fs = std::filesystem;
using app::LaunchRole;

// Records each step; each may be told to fail. Its event loop runs the posted work and ends
// with the shell's exit, or when nothing is left (-1: still running).
class FakeStart final : public app::StartPlatform {
 public:
  // Names each platform call in the order it was made. The cases below compare this list whole, so
  // a step that should not happen shows up as an extra entry.
  std::vector<std::string> steps;
  // When set, the context step fails with this text before the body runs, so no later step is
  // recorded.
  std::optional<std::string> thread_failure;
  // Makes the guard step answer kHandedOver in place of kRunning.
  bool handed_over = false;
  std::optional<std::string> shell_failure;
  bool window_fails = false;
  fs::path folder;
  std::optional<std::string> integrations_failure;

  // Handed to the sequence by start_shell; the started-program test later sends commands through
  // it and reads its window's recorded operations.
  HeadlessShell shell;
  WindowEventHook hook;
  std::function<void()> on_launch;

  // The step is recorded before the failure check, so a failing case still lists "context". The
  // body runs on a fresh thread and is joined, so everything it does has finished when this
  // returns.
  core::Result<core::Ok, std::string> run_on_context_thread(
      const std::function<void()>& body) override {
    steps.push_back("context");
    if (thread_failure) return core::fail(*thread_failure);
    std::thread(body).join();
    return core::Ok{};
  }
  LaunchRole take_single_instance() override {
    steps.push_back("guard");
    return handed_over ? LaunchRole::kHandedOver : LaunchRole::kRunning;
  }
  core::Result<Shell*, std::string> start_shell(const AppContext&) override {
    steps.push_back("shell");
    if (shell_failure) return core::fail(*shell_failure);
    // Keeps only the first exit status. Once one is set, run_event_loop stops taking work.
    shell.set_exit_handler([this](int status) {
      if (!exit_status_) exit_status_ = status;
    });
    return static_cast<Shell*>(&shell);
  }
  // Stores the hook so the test can call it itself after the start has finished.
  void set_window_event_hook(WindowEventHook set) override {
    steps.push_back("window hook");
    hook = std::move(set);
  }
  // Stores the callback so the test can simulate a second launch by calling it.
  void watch_later_launches(std::function<void()> set) override {
    steps.push_back("later launches");
    on_launch = std::move(set);
  }
  // Work is only queued here and runs inside run_event_loop. That is why "window" follows "loop"
  // in kUntilTheLoop.
  void post_to_event_loop(std::function<void()> work) override {
    steps.push_back("post");
    loop_.push_back(std::move(work));
  }
  // The callback is called at once, with false when window_fails is set.
  void create_main_window(std::function<void(bool)> created) override {
    steps.push_back("window");
    created(!window_fails);
  }
  // Returns an empty path unless a case sets folder; only cases that reach this step set it.
  core::Result<fs::path, std::string> data_folder() override {
    steps.push_back("data folder");
    return folder;
  }
  // Uses the real folder maker, so a file-system failure reaches the sequence with the operating
  // system's own text.
  core::TextResult<core::Ok> make_data_folder(const fs::path& made) override {
    steps.push_back("make folder");
    return app::make_private_data_folder(made);
  }
  core::TextResult<core::Ok> setup_integrations(Shell&, Runtime&, CommandServices&) override {
    steps.push_back("integrations");
    if (integrations_failure) return core::fail(*integrations_failure);
    return core::Ok{};
  }
  // Runs queued work first in, first out, including work queued while draining. It stops at the
  // first exit status, or returns -1 when the queue empties with no exit requested.
  int run_event_loop() override {
    steps.push_back("loop");
    while (!exit_status_ && !loop_.empty()) {
      auto work = std::move(loop_.front());
      loop_.pop_front();
      work();
    }
    return exit_status_.value_or(-1);
  }

 private:
  std::deque<std::function<void()>> loop_;
  // Empty until the shell's exit handler reports a status.
  std::optional<int> exit_status_;
};

class StartSequenceTest : public ::testing::Test {
 protected:
  // The exit status, with what went to standard error.
  int run(FakeStart& start, app::StartHooks hooks = {}) {
    ::testing::internal::CaptureStderr();
    // Standard error is captured only around run_start, so stderr_ holds exactly what the start
    // printed.
    const int status = app::run_start(start, runtime_, hooks);
    stderr_ = ::testing::internal::GetCapturedStderr();
    return status;
  }

  testing::TempFolder temp_{"larkspire-start"};
  // Shared by every run in a test, including each case of the table below.
  Runtime runtime_{RuntimeSettings{1, 1}};
  std::string stderr_;
};

// The order the sequence keeps up to creating the window: the window is made by posted work, which
// only runs once the loop starts.
const std::vector<std::string> kUntilTheLoop = {"context",        "guard", "shell", "window hook",
                                                "later launches", "post",  "loop",  "window"};

// Builds the expected steps for runs that get past the window, by appending the given steps to
// kUntilTheLoop.
std::vector<std::string> until_the_loop_and(std::initializer_list<std::string> more) {
  std::vector<std::string> steps = kUntilTheLoop;
  steps.insert(steps.end(), more);
  return steps;
}

TEST_F(StartSequenceTest, EachFailureEndsTheStartWithItsTextAndStatus) {
  // A regular file, so no folder can be created beneath it; the "no data folder" case points its
  // data folder there.
  fs::path blocker = temp_.path() / "blocker";
  std::ofstream(blocker) << "a file, not a folder";
  // Prefix expected on every failure that happens after the window is up.
  const std::string setup_failure = "Failed to setup app: error encountered during setup hook: ";

  struct Case {
    const char* name;
    std::function<void(FakeStart&)> arrange;
    int status;
    std::string error;
    std::vector<std::string> steps;
  };
  // Each case ends at its failing step, and the steps list proves nothing after it ran. A
  // handed-over launch exits with 0 and prints nothing.
  const Case cases[] = {
      {"no context thread",
       [](FakeStart& start) { start.thread_failure = "Resource temporarily unavailable"; },
       101,
       "unable to create thread with 8MiB stack: Resource temporarily unavailable\n",
       {"context"}},
      {"a second launch",
       [](FakeStart& start) { start.handed_over = true; },
       0,
       "",
       {"context", "guard"}},
      {"no shell",
       [](FakeStart& start) { start.shell_failure = "cannot open display: :9"; },
       101,
       "error while running Larkspire: cannot open display: :9\n",
       {"context", "guard", "shell"}},
      // The platform reports its own window failure.
      {"no window", [](FakeStart& start) { start.window_fails = true; }, 101, "", kUntilTheLoop},
      {"no data folder",
       [&](FakeStart& start) { start.folder = blocker / "com.larkspire.desktop"; }, 101,
       setup_failure + "Not a directory (os error 20)\n",
       until_the_loop_and({"data folder", "make folder"})},
      {"no integrations",
       [&](FakeStart& start) {
         // A writable folder, so folder creation succeeds and only the integrations step fails.
         start.folder = temp_.path() / "data";
         start.integrations_failure = "the tray could not start";
       },
       101, setup_failure + "the tray could not start\n",
       until_the_loop_and({"data folder", "make folder", "integrations"})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh fake for each case, so the steps and failures of one case do not reach the next.
    FakeStart start;
    c.arrange(start);
    bool ready = false;
    app::StartHooks hooks;
    hooks.on_ready = [&](const CommandServices&) { ready = true; };
    EXPECT_EQ(run(start, hooks), c.status);
    EXPECT_EQ(stderr_, c.error);
    EXPECT_EQ(start.steps, c.steps);
    // No failing start reaches the ready hook.
    EXPECT_FALSE(ready);
  }
}

TEST_F(StartSequenceTest, AStartedProgramAnswersThePageAndKeepsItsWindow) {
  FakeStart start;
  // Nothing is created here; the start's make-folder step creates this folder.
  start.folder = temp_.path() / "com.larkspire.desktop";
  bool ready = false;
  app::StartHooks hooks;
  hooks.on_ready = [&](const CommandServices&) { ready = true; };
  // -1 is the fake loop's value for work drained with no exit, so the program is still running.
  EXPECT_EQ(run(start, hooks), -1);  // the loop goes on
  EXPECT_EQ(stderr_, "");
  EXPECT_EQ(start.steps, until_the_loop_and({"data folder", "make folder", "integrations"}));
  EXPECT_TRUE(ready);
  // The start opened the client's store inside the data folder it made.
  EXPECT_TRUE(fs::exists(start.folder / "larkspire.db"));

  // The page's first command finds AppState, with the client locked.
  std::promise<CommandReply> answered;
  // The reply arrives through the callback; the promise lets the test wait for it.
  start.shell.invoke("status", nlohmann::json::object(),
                     [&](CommandReply reply) { answered.set_value(std::move(reply)); });
  CommandReply reply = answered.get_future().get();
  ASSERT_TRUE(reply) << reply.error().text;
  // No login has happened, so the status reports the client as locked.
  EXPECT_EQ(nlohmann::json::parse(*reply)["unlocked"], false);

  // Closing hides; a later launch brings the window back.
  ASSERT_TRUE(start.hook);
  // The test expects the hook to answer true for a close request and the window to record a hide.
  EXPECT_TRUE(start.hook(start.shell.window(), WindowEventKind::kCloseRequested));
  ASSERT_TRUE(start.on_launch);
  start.on_launch();
  // One hide from the close, then show, unminimize and focus from the later launch, in that order.
  EXPECT_EQ(start.shell.window().operations(),
            (std::vector<std::string>{"hide", "show", "unminimize", "set_focus"}));
}

TEST_F(StartSequenceTest, TheTestsOwnIntegrationsReplaceThePlatforms) {
  FakeStart start;
  start.folder = temp_.path() / "data";
  bool own = false;
  app::StartHooks hooks;
  // Given in the hooks, this runs in place of the platform's setup_integrations, so "integrations"
  // is missing from the steps below.
  hooks.setup_integrations = [&](Shell&, CommandServices& services) -> core::TextResult<core::Ok> {
    // The app state must already be in the services when integrations are set up.
    own = services.app != nullptr;
    return core::Ok{};
  };
  EXPECT_EQ(run(start, hooks), -1);
  EXPECT_TRUE(own);
  EXPECT_EQ(start.steps, until_the_loop_and({"data folder", "make folder"}));
}

}  // namespace
}  // namespace larkspire::desktop
