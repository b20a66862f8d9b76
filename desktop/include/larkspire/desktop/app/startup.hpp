#pragma once
// The process's start on Linux: the start sequence (start_sequence.hpp) over the GTK shell, the
// single-instance guard of the private runtime folder and the X11 integrations.

#include <string>
#include <vector>

#include "larkspire/desktop/app/start_sequence.hpp"

namespace larkspire::desktop::gtk {
class GtkShell;
}

namespace larkspire::desktop::app {

using StartOptions = StartOptionsOf<gtk::GtkShell>;

// Runs the program; launch_arguments are only handed to a running instance, never read.
// Answers the exit status.
int run(const std::vector<std::string>& launch_arguments, StartOptions options = {});

}  // namespace larkspire::desktop::app
