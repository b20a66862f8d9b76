#include "larkspire/desktop/platform/win32/app_icon.hpp"

#include <windows.h>

namespace larkspire::desktop::platform::win32 {

int standard_icon_size(int reported) {
  return reported > 0 ? reported : 32;
}

void* load_app_icon() {
  const int width = standard_icon_size(GetSystemMetrics(SM_CXICON));
  const int height = standard_icon_size(GetSystemMetrics(SM_CYICON));
  return LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(kAppIconResource), IMAGE_ICON,
                    width, height, LR_DEFAULTCOLOR);
}

}  // namespace larkspire::desktop::platform::win32
