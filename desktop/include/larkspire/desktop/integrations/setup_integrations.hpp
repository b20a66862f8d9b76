#pragma once
// The start-up of the desktop integrations: the hotkey, the tray icon and the idle watcher.

#include <memory>

#include "larkspire/core/result.hpp"
#include "larkspire/desktop/integrations/integration.hpp"
#include "larkspire/desktop/platform/hotkey.hpp"

namespace larkspire::desktop::integrations {

// Ctrl+Alt+A, the auto-type hotkey.
inline constexpr platform::KeyChord kAutotypeHotkey{.control = true, .alt = true, .key = 'A'};

// Builds Integration around the desktop services and the session app (neither null), gives back
// the Remote Desktop loans that an earlier run left behind, registers the hotkey
// kAutotypeHotkey, builds the tray icon with its menu and starts the idle watcher thread. A
// refused hotkey is no failure; a tray that cannot be built is, and so is a watcher thread that
// cannot be started. Once, on the main thread.
core::TextResult<std::shared_ptr<Integration>> setup_integrations(
    Shell& shell, Runtime& runtime, std::shared_ptr<DesktopServices> desktop,
    std::shared_ptr<AppState> app);

}  // namespace larkspire::desktop::integrations
