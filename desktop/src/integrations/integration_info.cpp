#include "larkspire/desktop/integrations/integration_info.hpp"

#include "larkspire/core/json_writer.hpp"

namespace larkspire::desktop::integrations {

std::string hotkey_text(platform::KeyChord chord) {
  std::string text;
  if (chord.control) text += "Ctrl+";
  if (chord.alt) text += "Alt+";
  if (chord.shift) text += "Shift+";
  if (chord.super) text += "Win+";
  text += chord.key;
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
