#include "pagehost/integration_controls.hpp"

#include <chrono>
#include <cstdio>

#include "larkspire/core/unicode.hpp"
#include "larkspire/desktop/platform/win32/virtual_keys.hpp"

namespace larkspire::testing {
namespace {

using desktop::CommandReply;
using desktop::platform::ButtonState;
using desktop::platform::MouseButton;
using desktop::platform::TrayIconEvent;
using desktop::platform::WindowHandle;
using nlohmann::json;

CommandReply value(const json& answer) {
  return CommandReply(core::SecretString(answer.dump()));
}

// The member as a string, or none.
std::optional<std::string> text_arg(const json& args, const char* key) {
  auto found = args.find(key);
  if (found == args.end() || !found->is_string()) return std::nullopt;
  return found->get<std::string>();
}

WindowHandle window_titled(desktop::platform::fake::FakeWindows& windows,
                           const std::string& title) {
  WindowHandle window = windows.find(title);
  return window != WindowHandle::none ? window : windows.create(title);
}

std::optional<TrayIconEvent> tray_click(const json& args) {
  static const std::map<std::string, MouseButton> kButtons = {
      {"left", MouseButton::Left}, {"right", MouseButton::Right}, {"middle", MouseButton::Middle}};
  auto button = kButtons.find(text_arg(args, "click").value_or(""));
  if (button == kButtons.end()) return std::nullopt;
  std::string state = text_arg(args, "state").value_or("up");
  TrayIconEvent event{TrayIconEvent::Kind::Click, button->second, ButtonState::Up};
  if (state == "down") event.state = ButtonState::Down;
  if (state == "double") event.kind = TrayIconEvent::Kind::DoubleClick;
  return event;
}

// The fake's presses as the records and the text that the Windows program's typing sends:
// records {"vk","scan","flags"}, two a press, one Unicode press per UTF-16 unit; in the text Tab
// is "\t", Enter "\n" and another key "<vk in hex>".
json typed_as_sent(const std::vector<desktop::platform::fake::FakeKeyboard::Press>& presses) {
  namespace win32 = desktop::platform::win32;
  json inputs = json::array();
  std::string text;
  auto add = [&](const std::array<win32::KeyInput, 2>& records) {
    for (const win32::KeyInput& input : records) {
      inputs.push_back({{"vk", input.virtual_key}, {"scan", input.scan}, {"flags", input.flags}});
    }
  };
  for (const auto& press : presses) {
    if (!press.key) {
      const core::Utf16Units units = core::utf16_units(press.character);
      for (std::size_t i = 0; i < units.count; ++i) add(win32::unicode_press(units.units[i]));
      core::append_utf8(text, press.character);
      continue;
    }
    const std::uint16_t virtual_key = win32::virtual_key_of(*press.key);
    add(win32::key_press(virtual_key));
    if (*press.key == core::AutotypeKey::Tab) {
      text += '\t';
    } else if (*press.key == core::AutotypeKey::Enter) {
      text += '\n';
    } else {
      char name[16];
      std::snprintf(name, sizeof name, "<%02X>", virtual_key);
      text += name;
    }
  }
  return {{"text", text}, {"inputs", inputs}};
}

}  // namespace

void add_integration_controls(PageHost& host, desktop::platform::fake::FakePlatform& fake,
                              desktop::HeadlessShell& shell) {
  // {"title": "..."}: that window (made when there is none) comes in front, then the hotkey is
  // pressed. Without a title, it is pressed over whatever is in front.
  host.add_control("hotkey", [&fake](const json& args) {
    if (auto title = text_arg(args, "title"))
      fake.windows.focus(window_titled(fake.windows, *title));
    if (!fake.hotkey.press()) return desktop::error_reply("the hotkey is not registered");
    return desktop::null_reply();
  });

  // {"item": "open"|"lock"|"quit"} or {"click": "left"|"right"|"middle", "state":
  // "up"|"down"|"double"}. Answers {"exit_status": N|null}.
  host.add_control("tray", [&fake, &shell](const json& args) {
    if (auto item = text_arg(args, "item")) {
      fake.tray.choose(*item);
    } else if (auto click = tray_click(args)) {
      fake.tray.click(*click);
    } else {
      return desktop::error_reply("tray needs an item or a click");
    }
    std::optional<int> status = shell.exit_status();
    return value({{"exit_status", status ? json(*status) : json(nullptr)}});
  });

  // {"advance_ms": N, "idle_ms": M}: the session's idle time (optional), then the clock moves.
  host.add_control("clock", [&fake](const json& args) {
    if (auto idle = args.find("idle_ms"); idle != args.end() && idle->is_number_unsigned()) {
      fake.idle.set_idle(std::chrono::milliseconds(idle->get<std::uint32_t>()));
    }
    auto advance = args.find("advance_ms");
    if (advance == args.end() || !advance->is_number_unsigned()) {
      return desktop::error_reply("clock needs advance_ms");
    }
    fake.clock.advance(std::chrono::milliseconds(advance->get<std::uint64_t>()));
    return desktop::null_reply();
  });

  // The keystrokes so far: {"text": ..., "inputs": [{"vk","scan","flags"}...]}.
  host.add_control("typed",
                   [&fake](const json&) { return value(typed_as_sent(fake.keyboard.presses())); });

  // {"create": title, "focus": title|null, "close": title}, each optional, in that order.
  // Answers {"front": title|null}.
  host.add_control("windows", [&fake](const json& args) {
    if (auto title = text_arg(args, "create")) (void)window_titled(fake.windows, *title);
    if (auto focus = args.find("focus"); focus != args.end()) {
      fake.windows.focus(focus->is_string() ? window_titled(fake.windows, focus->get<std::string>())
                                            : WindowHandle::none);
    }
    if (auto title = text_arg(args, "close")) fake.windows.close(fake.windows.find(*title));
    WindowHandle front = fake.windows.foreground_window();
    json title = nullptr;
    if (front != WindowHandle::none) title = fake.windows.window_title(front);
    return value({{"front", title}});
  });
}

}  // namespace larkspire::testing
