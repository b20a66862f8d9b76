#include "larkspire/desktop/integrations/idle_lock.hpp"

#include "larkspire/client/client.hpp"
#include "larkspire/desktop/integrations/lock_routine.hpp"
#include "larkspire/desktop/runtime/app_state.hpp"

namespace larkspire::desktop::integrations {
namespace {

// A status that cannot be read must not keep an unlocked session open.
bool session_unlocked(AppState::Guard& guard) {
  auto status = guard.client().session_status();
  return status ? status->unlocked : guard.client().session().has_value();
}

// Once the user has signed in or unlocked, says once that nothing will lock the session.
void notice_idle_lock_unavailable(const std::shared_ptr<Integration>& integration) {
  if (integration->idle_notice_sent) return;
  AppState::Guard guard = integration->app->lock_blocking();
  bool unlocked = session_unlocked(guard);
  guard.release();
  if (!unlocked || integration->idle_notice_sent.exchange(true)) return;
  integration->shell.emit("notice", std::string(kIdleLockUnavailableNotice));
}

}  // namespace

void idle_lock(std::shared_ptr<Integration> integration, UniqueFunction<void()> done) {
  std::shared_ptr<AppState> app = integration->app;
  // Like the lock itself, the status check does not wait behind a slow server.
  app->lock_preempting([integration, app, done = std::move(done)](AppState::Guard guard) mutable {
    bool unlocked = session_unlocked(guard);
    guard.release();
    if (unlocked) {
      lock_and_notify(integration, std::move(done));
    } else if (done) {
      done();
    }
  });
}

void idle_test(const std::shared_ptr<Integration>& integration) {
  platform::IdleTime& idle = integration->platform.idle;
  std::optional<std::chrono::milliseconds> idle_time = idle.idle_time();
  if (!idle_time) {
    if (!idle.available()) notice_idle_lock_unavailable(integration);
    return;
  }
  if (*idle_time < kIdleLockAfter) return;
  run_to_completion(integration->runtime.tasks(), [integration](Completion completion) {
    idle_lock(integration, [completion = std::move(completion)] {});
  });
}

void idle_lock_watcher(std::shared_ptr<Integration> integration) {
  while (true) {
    integration->platform.clock.sleep_for(kIdleTestInterval);
    if (integration->stopping) return;
    idle_test(integration);
  }
}

}  // namespace larkspire::desktop::integrations
