#include "larkspire/desktop/integrations/lock_routine.hpp"

#include "larkspire/client/client.hpp"
#include "larkspire/desktop/runtime/app_state.hpp"

namespace larkspire::desktop::integrations {

void lock_and_notify(std::shared_ptr<Integration> integration, UniqueFunction<void()> done) {
  std::shared_ptr<AppState> app = integration->app;
  auto finish = [integration](UniqueFunction<void()>& done) {
    integration->pending_target.clear();
    integration->shell.emit("locked", nullptr);
    if (done) done();
  };
  app->lock_preempting(
      [integration, app, finish, done = std::move(done)](AppState::Guard guard) mutable {
        guard.client().logout();
        guard.release();
        finish(done);
      });
}

}  // namespace larkspire::desktop::integrations
