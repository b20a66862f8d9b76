#include "larkspire/desktop/integrations/shutdown_steps.hpp"

#include "larkspire/desktop/integrations/integration.hpp"
#include "larkspire/desktop/platform/remote_desktop.hpp"

namespace larkspire::desktop::integrations {

std::uint64_t ShutdownSteps::add(std::function<void()> step) {
  std::lock_guard lock(mutex_);
  std::uint64_t id = next_id_++;
  steps_.emplace(id, std::move(step));
  return id;
}

void ShutdownSteps::remove(std::uint64_t id) {
  std::lock_guard lock(mutex_);
  steps_.erase(id);
}

void ShutdownSteps::run_all() {
  std::map<std::uint64_t, std::function<void()>> taken;
  {
    std::lock_guard lock(mutex_);
    taken.swap(steps_);
  }
  // Run without the mutex: a step may add or remove others.
  for (auto& [id, step] : taken) {
    if (step) step();
  }
}

std::size_t ShutdownSteps::pending() const {
  std::lock_guard lock(mutex_);
  return steps_.size();
}

void shutdown_integrations(Integration& integration) {
  integration.stopping = true;
  integration.desktop->shutdown_steps.run_all();
  // And what an earlier run left lent, should its repair at start have failed.
  integration.platform.remote_desktop.restore_left_behind();
}

}  // namespace larkspire::desktop::integrations
