#pragma once
// The notification-area icon: the application's own image, a tooltip and a menu. Each platform
// finds the image and keeps the icon shown (a re-created taskbar gets it again) by itself.
// Handlers run on the main thread.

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

// An icon image as the platforms convert it: straight RGBA pixels, row by row.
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
  std::string tooltip;
  // In order, no separators; a left click never opens the menu.
  std::vector<TrayMenuItem> menu;
  std::function<void(const TrayIconEvent&)> on_icon_event;
  std::function<void(const TrayMenuEvent&)> on_menu_event;
};

class Tray {
 public:
  virtual ~Tray() = default;
  // Creates the menu items in order, then the menu, then adds the icon with the application's
  // image (none when the image cannot be had: no failure); the first step that fails answers its
  // error text. Once built, the icon stays until the process ends.
  virtual core::TextResult<core::Ok> build(TrayIconSpec spec) = 0;
};

}  // namespace larkspire::desktop::platform
