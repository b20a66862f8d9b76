#pragma once
// Waiting for a window manager that a test has just started.

#include <X11/Xlib.h>

#include <chrono>

namespace larkspire::testing {

// True once the display's window manager answers a request, within the limit. A manager that
// has only just taken the root window reads what reached it during its start-up only when a
// later event wakes it, so a window mapped then waits for the next event; once it answers, it
// handles each request as it comes.
bool window_manager_answers(Display* display, std::chrono::milliseconds limit);

}  // namespace larkspire::testing
