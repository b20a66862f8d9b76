// The frame of a task command: answers come exactly once, after the lock is released, also when
// the operation fails in a way nobody foresaw.

#include <gtest/gtest.h>

#include <atomic>
#include <new>
#include <stdexcept>

#include "client/temp_folder.hpp"
#include "desktop/support/command_harness.hpp"
#include "larkspire/core/random.hpp"

namespace larkspire::testing {
namespace {

using desktop::CommandInputs;
using desktop::CommandReply;
using desktop::TaskStart;

desktop::AppState* g_app = nullptr;

// Commands that fail in ways no operation reports.
desktop::CommandSet failing_commands() {
  desktop::CommandSet set;
  set.add_task("throws", [](CommandInputs&) -> TaskStart {
    return desktop::under_lock(
        [](client::Client&) -> desktop::Reply { throw std::runtime_error("secret detail"); });
  });
  set.add_task("no_memory", [](CommandInputs&) -> TaskStart {
    return desktop::under_lock([](client::Client&) -> desktop::Reply { throw std::bad_alloc(); });
  });
  set.add_task("no_random", [](CommandInputs&) -> TaskStart {
    return desktop::under_lock(
        [](client::Client&) -> desktop::Reply { throw core::RandomFailure(); });
  });
  set.add_task("decode_throws", [](CommandInputs&) -> TaskStart { throw std::bad_alloc(); });
  set.add_task("writing_throws", [](CommandInputs&) -> TaskStart {
    return desktop::under_lock([](client::Client&) -> desktop::Reply {
      return []() -> CommandReply { throw std::logic_error("while writing"); };
    });
  });
  // Answers whether another waiter can take the lock while its answer is being written.
  set.add_task("probe", [](CommandInputs&) -> TaskStart {
    return desktop::under_lock([](client::Client&) -> desktop::Reply {
      return []() {
        auto granted = std::make_shared<std::promise<void>>();
        auto future = granted->get_future();
        g_app->lock([granted](desktop::AppState::Guard) { granted->set_value(); });
        const bool free = future.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
        return CommandReply(core::SecretString(free ? "true" : "false"));
      };
    });
  });
  set.add_inline("inline_throws",
                 [](CommandInputs&) -> CommandReply { throw std::runtime_error("inline"); });
  return set;
}

class CommandFrame : public ::testing::Test {
 protected:
  void SetUp() override { g_app = &commands.app(); }
  TempFolder folder{"larkspire-desktop"};
  CommandHarness commands{local_client(folder.path().string()), failing_commands()};
};

TEST_F(CommandFrame, UnforeseenFailuresAnswerOnceAndReleaseTheLock) {
  const std::vector<std::pair<const char*, const char*>> cases = {
      {"throws", "the command failed unexpectedly"},
      {"no_memory", "out of memory"},
      {"no_random", "the system random generator failed"},
      {"decode_throws", "out of memory"},
      {"writing_throws", "the command failed unexpectedly"},
      {"inline_throws", "the command failed unexpectedly"},
  };
  for (const auto& [name, text] : cases) {
    SCOPED_TRACE(name);
    // A second answer would make the harness's promise throw inside the task.
    EXPECT_EQ(error_text(commands.call(name)), text);
    // The lock is free again: a blocking lock would hang otherwise.
    auto guard = commands.app().lock_blocking();
    EXPECT_TRUE(guard.held());
  }
}

TEST_F(CommandFrame, TheAnswerIsWrittenAfterTheLockIsReleased) {
  EXPECT_EQ(ok_value(commands.call("probe")), true);
}

TEST(Responder, AnswersExactlyOnce) {
  std::vector<std::string> answers;
  {
    desktop::Responder responder([&](CommandReply reply) { answers.push_back(body_of(reply)); });
    responder.reject("first");
    responder.reject("second");
    responder.resolve(core::SecretString("1"));
    EXPECT_TRUE(responder.answered());
  }
  {
    // Let go unanswered: the call still gets its one answer.
    desktop::Responder dropped([&](CommandReply reply) { answers.push_back(body_of(reply)); });
    desktop::Responder moved = std::move(dropped);
  }
  EXPECT_EQ(answers,
            (std::vector<std::string>{"first", std::string(desktop::Responder::kNoAnswer)}));
}

}  // namespace
}  // namespace larkspire::testing
