#pragma once
// How long the user's session has had no keyboard or mouse input, from the XScreenSaver
// extension.

#include <cstdint>
#include <optional>

#include "larkspire/desktop/platform/linux/x11_display.hpp"

namespace larkspire::desktop::platform::linux {

class X11IdleTime {
 public:
  explicit X11IdleTime(X11Display& display) : display_(display) {}
  // Milliseconds since the last input; none when the server cannot tell (no extension).
  std::optional<std::uint64_t> idle_milliseconds();

 private:
  X11Display& display_;
};

}  // namespace larkspire::desktop::platform::linux
