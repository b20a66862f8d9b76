#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "larkspire/desktop/integrations/integration.hpp"
#include "larkspire/desktop/testing/fake/fake_clock.hpp"

namespace larkspire::desktop::integrations {
namespace {

TEST(ShutdownSteps, RunsEachStepOnceInOrderAndSkipsRemovedOnes) {
  ShutdownSteps steps;
  std::vector<int> ran;
  steps.add([&] { ran.push_back(1); });
  std::uint64_t removed = steps.add([&] { ran.push_back(2); });
  steps.add([&] { ran.push_back(3); });
  steps.remove(removed);
  steps.remove(9999);
  steps.run_all();
  steps.run_all();
  EXPECT_EQ(ran, (std::vector<int>{1, 3}));
}

TEST(ShutdownSteps, ConcurrentRunsRunEveryStepOnce) {
  ShutdownSteps steps;
  std::atomic<int> count{0};
  for (int i = 0; i < 100; ++i) steps.add([&] { ++count; });
  std::vector<std::thread> runners;
  for (int i = 0; i < 4; ++i) runners.emplace_back([&] { steps.run_all(); });
  for (auto& runner : runners) runner.join();
  EXPECT_EQ(count.load(), 100);
}

TEST(FakeClock, SleepersWakeOnlyWhenTheirTimeHasCome) {
  platform::fake::FakeClock clock;
  std::atomic<bool> woke{false};
  std::thread sleeper([&] {
    clock.sleep_for(std::chrono::milliseconds(100));
    woke = true;
  });
  clock.wait_for_sleepers(1);
  clock.advance(std::chrono::milliseconds(99));
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(woke.load());
  clock.advance(std::chrono::milliseconds(1));
  sleeper.join();
  EXPECT_TRUE(woke.load());
  EXPECT_EQ(clock.total_slept(), std::chrono::milliseconds(100));
}

}  // namespace
}  // namespace larkspire::desktop::integrations
