#pragma once
// Running work on the GTK event-loop thread from any thread.

#include "larkspire/desktop/runtime/unique_function.hpp"

namespace larkspire::desktop::gtk {

// Marks the calling thread as the event-loop thread. Called once, before the loop runs.
void mark_main_thread();
bool on_main_thread();

// Runs the task on the event-loop thread: at once when called there, else queued on the loop
// (which runs it once it iterates, also if the loop has not started yet).
void run_on_main(Task task);
// Always queued, even on the event-loop thread.
void post_to_main(Task task);

}  // namespace larkspire::desktop::gtk
