#include "larkspire/desktop/integrations/integration_info.hpp"

#include "larkspire/core/json_writer.hpp"

namespace larkspire::desktop::integrations {

std::string hotkey_text(platform::HotkeyChord chord) {
  std::string text;
  for (auto [bit, name] :
       {std::pair{platform::kModControl, "Ctrl+"}, std::pair{platform::kModAlt, "Alt+"},
        std::pair{platform::kModShift, "Shift+"}, std::pair{platform::kModWin, "Win+"}}) {
    if ((chord.modifiers & bit) != 0) text += name;
  }
  // The virtual-key codes of letters and digits are their upper-case ASCII codes.
  text += static_cast<char>(chord.virtual_key);
  return text;
}

std::string integration_info_json(const IntegrationInfo& info) {
  core::JsonWriter out;
  out.begin_object();
  out.string_member("hotkey", info.hotkey);
  out.boolean_member("hotkey_registered", info.hotkey_registered);
  out.integer_member("clipboard_clear_seconds", info.clipboard_clear_seconds);
  out.integer_member("auto_lock_minutes", info.auto_lock_minutes);
  out.end_object();
  return out.take();
}

}  // namespace larkspire::desktop::integrations
