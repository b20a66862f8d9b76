#pragma once
// Icons (HICON) as straight RGBA pixels and back.

#include <optional>

#include "larkspire/desktop/platform/tray.hpp"

namespace larkspire::desktop::platform::win32 {

// The icon's colour image as RGBA; none for a monochrome icon or when the pixels cannot be read.
// An icon without alpha takes its transparency from its mask.
std::optional<TrayImage> icon_image(void* icon);

// A new HICON of the pixels (the caller destroys it), or null.
void* image_icon(const TrayImage& image);

}  // namespace larkspire::desktop::platform::win32
