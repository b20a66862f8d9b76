// The task pool, the AppState lock's order of granting, and running work to completion from a
// thread of our own.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "client/temp_folder.hpp"
#include "desktop/support/command_harness.hpp"
#include "larkspire/desktop/runtime/app_state.hpp"
#include "larkspire/desktop/runtime/task_pool.hpp"

namespace larkspire::testing {
namespace {

using desktop::AppState;
using desktop::Completion;
using desktop::TaskPool;

// Polls until the condition holds, up to 10 s.
template <typename F>
bool eventually(F&& condition) {
  for (int i = 0; i < 1000; ++i) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return condition();
}

TEST(TaskPool, RunsEveryTaskAndSurvivesOnesThatThrow) {
  std::atomic<int> ran = 0;
  {
    TaskPool pool(3);
    for (int i = 0; i < 100; ++i) {
      pool.post([&ran, i] {
        ++ran;
        if (i % 10 == 0) throw std::runtime_error("task failed");
      });
    }
  }  // drains before joining
  EXPECT_EQ(ran, 100);
}

TEST(TaskPool, DrainsWhatTasksPostWhileItStops) {
  std::atomic<int> ran = 0;
  {
    TaskPool pool(2);
    pool.post([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      pool.post([&] { ++ran; });
    });
  }
  EXPECT_EQ(ran, 1);
}

class AppStateLock : public ::testing::Test {
 protected:
  // The last holder may still be letting go of the permit: wait for it before the lock goes.
  void TearDown() override { AppState::Guard last = app.lock_blocking(); }

  TempFolder folder{"larkspire-desktop"};
  TaskPool pool{4};
  AppState app{pool, local_client(folder.path().string())};
};

TEST_F(AppStateLock, GrantsInTheOrderOfWaitingWithoutOccupyingWorkers) {
  // Shared with the continuations, which may still be finishing when the test ends.
  auto mutex = std::make_shared<std::mutex>();
  auto order = std::make_shared<std::vector<int>>();
  auto all_done = std::make_shared<std::promise<void>>();
  auto finished = all_done->get_future();
  constexpr int kWaiters = 40;
  {
    AppState::Guard held = app.lock_blocking();
    // Far more waiters than workers: were each to block a worker, the pool would starve.
    for (int i = 0; i < kWaiters; ++i) {
      app.lock([=](AppState::Guard guard) {
        EXPECT_TRUE(guard.held());
        {
          std::lock_guard lock(*mutex);
          order->push_back(i);
        }
        if (i == kWaiters - 1) all_done->set_value();
      });
    }
    EXPECT_EQ(app.waiting(), static_cast<std::size_t>(kWaiters));
    // The workers are free meanwhile.
    auto free_worker = std::make_shared<std::promise<void>>();
    auto worked = free_worker->get_future();
    pool.post([free_worker] { free_worker->set_value(); });
    EXPECT_EQ(worked.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    std::lock_guard lock(*mutex);
    EXPECT_TRUE(order->empty());
  }
  ASSERT_EQ(finished.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  std::vector<int> expected(kWaiters);
  for (int i = 0; i < kWaiters; ++i) expected[i] = i;
  std::lock_guard lock(*mutex);
  EXPECT_EQ(*order, expected);
  EXPECT_TRUE(eventually([&] { return app.waiting() == 0; }));
}

TEST_F(AppStateLock, AtMostOneHolderAtATime) {
  std::atomic<int> holders = 0;
  std::atomic<int> most = 0;
  std::atomic<int> done = 0;
  for (int i = 0; i < 200; ++i) {
    app.lock([&](AppState::Guard) {
      int now = ++holders;
      int seen = most.load();
      while (now > seen && !most.compare_exchange_weak(seen, now)) {
      }
      std::this_thread::yield();
      --holders;
      ++done;
    });
  }
  EXPECT_TRUE(eventually([&] { return done == 200; }));
  EXPECT_EQ(most, 1);
}

TEST_F(AppStateLock, BlockedThreadsWaitInTheSameQueue) {
  std::vector<std::string> order;
  std::mutex mutex;
  auto note = [&](const char* who) {
    std::lock_guard lock(mutex);
    order.emplace_back(who);
  };
  std::thread own;
  {
    AppState::Guard held = app.lock_blocking();
    app.lock([&](AppState::Guard) { note("first task"); });
    own = std::thread([&] {
      AppState::Guard guard = app.lock_blocking();
      note("own thread");
    });
    ASSERT_TRUE(eventually([&] { return app.waiting() == 2; }));
    app.lock([&](AppState::Guard) { note("second task"); });
  }
  own.join();
  EXPECT_TRUE(eventually([&] {
    std::lock_guard lock(mutex);
    return order.size() == 3;
  }));
  std::lock_guard lock(mutex);
  EXPECT_EQ(order, (std::vector<std::string>{"first task", "own thread", "second task"}));
}

TEST_F(AppStateLock, ReleasingEarlyHandsThePermitOn) {
  auto outcome = std::make_shared<std::promise<bool>>();
  auto result = outcome->get_future();
  app.lock([this, outcome](AppState::Guard guard) {
    guard.release();
    EXPECT_FALSE(guard.held());
    // The next waiter runs while this continuation is still going.
    auto second = std::make_shared<std::promise<void>>();
    auto granted = second->get_future();
    app.lock([second](AppState::Guard) { second->set_value(); });
    outcome->set_value(granted.wait_for(std::chrono::seconds(10)) == std::future_status::ready);
  });
  ASSERT_EQ(result.wait_for(std::chrono::seconds(20)), std::future_status::ready);
  EXPECT_TRUE(result.get());
}

TEST(RunToCompletion, WaitsUntilTheLastHolderOfTheCompletionLetsGo) {
  TaskPool pool(2);
  std::atomic<int> steps = 0;
  desktop::run_to_completion(pool, [&](Completion done) {
    ++steps;
    pool.post([&, done = std::move(done)]() mutable {
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
      ++steps;
    });
  });
  EXPECT_EQ(steps, 2);
}

TEST(RunToCompletion, CompletesWhenTheWorkThrows) {
  TaskPool pool(1);
  desktop::run_to_completion(pool, [](Completion) { throw std::runtime_error("failed"); });
  SUCCEED();
}

}  // namespace
}  // namespace larkspire::testing
