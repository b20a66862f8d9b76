#pragma once
// The definition of window `main`.

#include "larkspire/desktop/app/identity.hpp"
#include "larkspire/desktop/shell/shell_context.hpp"

namespace larkspire::desktop::app {

inline constexpr WindowSettings kMainWindow{
    .page = "index.html",
    .title = kProductName,
    .width = 1100,
    .height = 720,
    .min_width = 820,
    .min_height = 520,
    .resizable = true,
    .visible = true,
    .focused = true,
};

}  // namespace larkspire::desktop::app
