#pragma once
// The process's start on Windows: the start sequence (start_sequence.hpp) over the Win32 shell,
// the single-instance guard keyed by the identifier and the Win32 integrations.

#include "larkspire/desktop/app/start_sequence.hpp"
#include "larkspire/desktop/shell/web_view.hpp"

namespace larkspire::desktop::shell::win32 {
class Win32Shell;
}

namespace larkspire::desktop::app {

struct WindowsStartOptions : StartOptionsOf<shell::win32::Win32Shell> {
  // Makes the web view of window `main`: WebView2 in the program, a fake in its tests.
  WebViewFactory web_views;
};

// Runs the program; answers the exit status. The launch's arguments and working folder are only
// handed to a running instance, never read.
int run(WindowsStartOptions options);

}  // namespace larkspire::desktop::app
