#pragma once
// One connection to the X server, used by one piece of the Linux layer, and the trap that turns
// X errors into values. Every use of the connection holds its lock.

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

// Xlib's own types, kept out of every header that includes this one.
typedef struct _XDisplay Display;

namespace larkspire::desktop::platform::linux_os {

// Must run before any other Xlib call of the process, GTK's included: several threads use X.
void init_x11_threads();

class X11Display {
 public:
  // Opens the display that DISPLAY names; null when there is none (a Wayland session without
  // Xwayland, or no graphical session at all).
  static std::unique_ptr<X11Display> open();
  ~X11Display();
  X11Display(const X11Display&) = delete;
  X11Display& operator=(const X11Display&) = delete;

  // Held around every request; the trap below needs it held too.
  std::mutex& lock() { return mutex_; }
  Display* get() const { return display_; }
  unsigned long root() const;
  // The atom of the name, created when missing.
  unsigned long atom(const char* name) const;

 private:
  explicit X11Display(Display* display) : display_(display) {}
  Display* display_;
  std::mutex mutex_;
};

// Collects the X errors of the requests made on one connection by this thread while it lives.
// Errors on our own connections never reach Xlib's default handler (which ends the process) and
// errors on other connections (GTK's) still go to the handler that was there before.
class X11ErrorTrap {
 public:
  explicit X11ErrorTrap(Display* display);
  ~X11ErrorTrap();
  X11ErrorTrap(const X11ErrorTrap&) = delete;
  X11ErrorTrap& operator=(const X11ErrorTrap&) = delete;

  // Waits for the server to answer every request so far; the first error code since the trap
  // began (0 for none).
  int sync();

 private:
  friend int record_x11_error(Display*, int);
  Display* display_;
  X11ErrorTrap* outer_;
  int first_error_ = 0;
};

}  // namespace larkspire::desktop::platform::linux_os
