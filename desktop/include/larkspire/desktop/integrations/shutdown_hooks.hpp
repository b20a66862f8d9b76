#pragma once
// Where the clipboard and Remote Desktop logic leave work that must still be done when the
// application quits before their own threads do it. Kept to the standard library so that the
// logic builds without the application around it.

#include <cstdint>
#include <functional>

namespace larkspire::desktop::integrations {

class ShutdownHooks {
 public:
  virtual ~ShutdownHooks() = default;
  // Registers a step run at quit; the id is for remove.
  virtual std::uint64_t add(std::function<void()> step) = 0;
  // Drops a step that is no longer needed; nothing for an unknown id.
  virtual void remove(std::uint64_t id) = 0;
};

}  // namespace larkspire::desktop::integrations
