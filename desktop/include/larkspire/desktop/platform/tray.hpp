#pragma once
// The notification-area icon with its menu. Handlers run on the main thread.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "larkspire/core/result.hpp"

namespace larkspire::desktop::platform {

enum class MouseButton { Left, Right, Middle };
enum class ButtonState { Up, Down };

struct TrayIconEvent {
  enum class Kind { Click, DoubleClick, Enter, Move, Leave };
  Kind kind = Kind::Click;
  MouseButton button = MouseButton::Left;  // Click and DoubleClick
  ButtonState state = ButtonState::Up;     // Click
};

struct TrayMenuEvent {
  std::string id;  // the chosen item's id
};

// Straight RGBA pixels, row by row.
struct TrayImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> rgba;
};

struct TrayMenuItem {
  std::string id;
  std::string text;  // enabled, no accelerator
};

struct TrayIconSpec {
  std::string id;
  std::string tooltip;
  std::optional<TrayImage> image;  // none: the icon has no image
  std::vector<TrayMenuItem> menu;  // in order, no separators
  bool menu_on_left_click = false;
  std::function<void(const TrayIconEvent&)> on_icon_event;
  std::function<void(const TrayMenuEvent&)> on_menu_event;
  // The taskbar was re-created and the icon is gone from it; answered with Tray::add_again.
  std::function<void()> on_taskbar_created;
};

class Tray {
 public:
  virtual ~Tray() = default;
  // The application's icon (the executable's icon resource 32512 at the system's icon size), or
  // none when it cannot be loaded.
  virtual std::optional<TrayImage> application_icon() = 0;
  // Creates the menu items in order, then the menu, then adds the icon; the first step that
  // fails answers its error text. Once built, the icon stays until the process ends.
  virtual core::Result<core::Ok, std::string> build(TrayIconSpec spec) = 0;
  // Adds the built icon to a re-created taskbar; false when it could not be added.
  virtual bool add_again() = 0;
};

}  // namespace larkspire::desktop::platform
