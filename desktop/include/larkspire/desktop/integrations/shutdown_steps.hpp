#pragma once
// Work that must be done before the process exits, left by the clipboard and Remote Desktop
// logic for when the application quits before their own threads have done it (restoring a lent
// credential, clearing a secret copy). Each step runs at most once; any thread. Kept to the
// standard library so that the logic builds without the application around it.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>

namespace larkspire::desktop::integrations {

class ShutdownSteps {
 public:
  // Registers a step run at quit; the id is for remove.
  std::uint64_t add(std::function<void()> step);
  // Drops a step that has not run; nothing for an unknown id.
  void remove(std::uint64_t id);
  // Runs every step added so far, in the order added, each at most once.
  void run_all();
  // The steps added and neither run nor removed.
  std::size_t pending() const;

 private:
  mutable std::mutex mutex_;
  std::uint64_t next_id_ = 1;
  std::map<std::uint64_t, std::function<void()>> steps_;
};

}  // namespace larkspire::desktop::integrations
