#pragma once
// The definition of window `main`: every setting not named here is the shell's default.

#include <string_view>

#include "larkspire/desktop/app/identity.hpp"

namespace larkspire::desktop::app {

struct WindowSettings {
  std::string_view label = "main";
  std::string_view page = "index.html";  // of the application's own origin
  std::string_view title = kProductName;
  int width = 1100;  // inner size, logical pixels
  int height = 720;
  int min_width = 820;
  int min_height = 520;
  bool resizable = true;
  bool visible = true;
  bool focused = true;
};

inline constexpr WindowSettings kMainWindow{};

}  // namespace larkspire::desktop::app
