#pragma once
// Window `main` sized in logical pixels, scaled with the monitor it is on. The per-monitor calls
// came with later versions of Windows 10: each is looked up when first used, and older systems
// get the system-wide scale instead.

#include <cstdint>

namespace larkspire::desktop::shell::win32 {

// Makes the process aware of each monitor's scale (SetProcessDpiAwarenessContext, per monitor,
// version 2); before that existed, of the system's scale (SetProcessDPIAware); else nothing.
void use_per_monitor_dpi();

// The system's DPI, and the window's (the system's where windows have none of their own).
unsigned system_dpi();
unsigned window_dpi(std::uintptr_t window);

struct OuterSize {
  int width = 0;
  int height = 0;
};

// The outer size of a window of that style whose client area is width x height pixels at the
// DPI.
OuterSize outer_size_for_client(int width, int height, unsigned long style, unsigned dpi);

}  // namespace larkspire::desktop::shell::win32
