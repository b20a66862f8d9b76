#pragma once
// The page host's controls for the integrations over the fake platform: the hotkey over a
// titled window, the tray, the clock and idle time, the keystrokes typed, and the windows.

#include "larkspire/desktop/integrations/integration.hpp"
#include "larkspire/desktop/testing/fake/fake_platform.hpp"
#include "pagehost/page_host.hpp"

namespace larkspire::testing {

void add_integration_controls(PageHost& host, desktop::platform::fake::FakePlatform& fake,
                              desktop::HeadlessShell& shell);

}  // namespace larkspire::testing
