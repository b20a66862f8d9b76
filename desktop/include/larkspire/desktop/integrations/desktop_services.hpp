#pragma once
// What the clipboard copies and the Remote Desktop launches work with: the platform and the steps
// to run when the application quits. Set up beside AppState, before the Integration state, which
// shares them; copy_text and connect_rdp need no more.

#include "larkspire/desktop/integrations/shutdown_steps.hpp"
#include "larkspire/desktop/platform/platform.hpp"

namespace larkspire::desktop::integrations {

struct DesktopServices {
  explicit DesktopServices(platform::Platform& platform) : platform(platform) {}
  DesktopServices(const DesktopServices&) = delete;
  DesktopServices& operator=(const DesktopServices&) = delete;

  platform::Platform& platform;
  ShutdownSteps shutdown_steps;
};

}  // namespace larkspire::desktop::integrations
