#pragma once
// The program's application icon: icon resource 32512 of its own module at the system's
// standard icon size.

namespace larkspire::desktop::platform::win32 {

inline constexpr int kAppIconResource = 32512;

// The size GetSystemMetrics(SM_CXICON / SM_CYICON) reports; 32 where it reports 0 or less.
int standard_icon_size(int reported);

// LoadImageW of the resource at the standard size (an HICON), or null when it cannot be loaded.
void* load_app_icon();

}  // namespace larkspire::desktop::platform::win32
