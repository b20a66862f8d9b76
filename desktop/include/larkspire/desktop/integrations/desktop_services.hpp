#pragma once
// What the clipboard copies and the Remote Desktop launches work with: the platform, the steps to
// run when the application quits and the launches' credential loans. Set up beside AppState,
// before the Integration state, which shares them; copy_text and connect_rdp need no more.

#include "larkspire/desktop/integrations/rdp_credential.hpp"
#include "larkspire/desktop/integrations/shutdown_steps.hpp"
#include "larkspire/desktop/platform/platform.hpp"

namespace larkspire::desktop::integrations {

struct DesktopServices {
  explicit DesktopServices(platform::Platform& platform)
      : platform(platform), credential_loans(platform.credentials) {}
  DesktopServices(const DesktopServices&) = delete;
  DesktopServices& operator=(const DesktopServices&) = delete;

  platform::Platform& platform;
  ShutdownSteps shutdown_steps;
  // Shared by every Remote Desktop launch.
  CredentialLoans credential_loans;
};

}  // namespace larkspire::desktop::integrations
