#pragma once
// How long the user's session has gone without input (anywhere in the session, not only in this
// program).

#include <chrono>
#include <optional>

namespace larkspire::desktop::platform {

class IdleTime {
 public:
  virtual ~IdleTime() = default;
  // The time since the session's last input event; none when the system could not tell.
  virtual std::optional<std::chrono::milliseconds> idle_time() = 0;
  // Whether this session can tell its idle time at all; asked after idle_time gave none, to tell
  // a passing failure from a desktop that offers no source.
  virtual bool available() { return true; }
};

}  // namespace larkspire::desktop::platform
