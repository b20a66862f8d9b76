#pragma once
// The answer of integration_info: what the page shows of the hotkey, the clipboard clearing and
// the idle lock, taken from the constants that drive them.

#include <chrono>
#include <cstdint>
#include <string>

#include "larkspire/desktop/integrations/clipboard_copy.hpp"
#include "larkspire/desktop/integrations/idle_lock.hpp"
#include "larkspire/desktop/integrations/setup_integrations.hpp"
#include "larkspire/desktop/platform/hotkey.hpp"

namespace larkspire::desktop::integrations {

// "Ctrl+Alt+A": the modifiers (Ctrl, Alt, Shift, Win, in this order) and the key, a letter or a
// digit.
std::string hotkey_text(platform::KeyChord chord);

struct IntegrationInfo {
  std::string hotkey = hotkey_text(kAutotypeHotkey);
  bool hotkey_registered = false;
  std::uint32_t clipboard_clear_seconds = static_cast<std::uint32_t>(kClipboardClearDelay.count());
  std::uint32_t auto_lock_minutes = static_cast<std::uint32_t>(kIdleLockAfter.count());
  bool operator==(const IntegrationInfo&) const = default;
};

// The record as JSON, its members in this order.
std::string integration_info_json(const IntegrationInfo& info);

}  // namespace larkspire::desktop::integrations
