#pragma once
// What the Linux layer's tests need of the X server and GTK: a thread that runs the GTK main
// loop (the program's main thread), a test client of its own with plain windows, and keystrokes
// read back from those windows as text.

#include <X11/Xlib.h>

#include <chrono>
#include <functional>
#include <string>

namespace larkspire::testing {

// Runs the work on the GTK main thread (started with GTK initialised on first use) and waits.
void on_gtk_thread(const std::function<void()>& work);

// Polls until the condition holds, up to the timeout.
bool eventually(const std::function<bool()>& condition,
                std::chrono::milliseconds timeout = std::chrono::seconds(5));

// Runs the work on a thread of its own; false when it has not returned within the limit. The
// thread is then left behind, so that a hang fails the test instead of stopping the run.
bool finishes_within(std::function<void()> work, std::chrono::milliseconds limit);

// A client of the test's own: the other program of the session.
class XClient {
 public:
  XClient();
  ~XClient();
  Display* display() const { return display_; }

  // A mapped top-level window that reads keys; titles are set as given (null: not set).
  Window create_window(const char* net_wm_name, const char* wm_name_latin1);
  void focus(Window window);
  // Presses (and releases, unless hold) the key that carries the keysym, through XTest.
  void fake_key(unsigned long keysym, bool press);
  // The text that the key presses delivered to the window so far: characters as typed, Return
  // as "\n", Tab as "\t", BackSpace as "\b", modifiers left out, other keys as "<keysym>".
  std::string read_typed(Window window);

 private:
  Display* display_;
};

}  // namespace larkspire::testing
