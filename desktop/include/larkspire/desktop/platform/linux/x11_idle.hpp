#pragma once
// The idle time of the user's session from the XScreenSaver extension.

#include <chrono>
#include <optional>

#include "larkspire/desktop/platform/idle_time.hpp"
#include "larkspire/desktop/platform/linux/x11_display.hpp"

namespace larkspire::desktop::platform::linux_os {

class X11IdleTime final : public IdleTime {
 public:
  explicit X11IdleTime(X11Display& display) : display_(display) {}

  // The server's idle time; none without the extension or when the server cannot tell.
  std::optional<std::chrono::milliseconds> idle_time() override;

 private:
  X11Display& display_;
};

}  // namespace larkspire::desktop::platform::linux_os
