#include "larkspire/desktop/platform/linux/x11_display.hpp"

#include <X11/Xlib.h>

#include <algorithm>
#include <mutex>
#include <vector>

namespace larkspire::desktop::platform::linux_os {
namespace {

using ErrorHandler = int (*)(Display*, XErrorEvent*);

// The connections this layer opened, and the handler that was installed before ours.
std::mutex registry_mutex;
std::vector<Display*> own_displays;
ErrorHandler previous_handler = nullptr;

// The innermost trap of this thread.
thread_local X11ErrorTrap* current_trap = nullptr;

bool is_own(Display* display) {
  std::lock_guard lock(registry_mutex);
  return std::find(own_displays.begin(), own_displays.end(), display) != own_displays.end();
}

int handle_x11_error(Display* display, XErrorEvent* event);

// Installs our handler, again when someone (GTK's set-up) replaced it since.
void install_handler() {
  std::lock_guard lock(registry_mutex);
  ErrorHandler before = XSetErrorHandler(handle_x11_error);
  if (before != handle_x11_error) previous_handler = before;
}

}  // namespace

int record_x11_error(Display* display, int code) {
  for (X11ErrorTrap* trap = current_trap; trap != nullptr; trap = trap->outer_) {
    if (trap->display_ == display) {
      if (trap->first_error_ == 0) trap->first_error_ = code;
      return 1;
    }
  }
  return 0;
}

namespace {

int handle_x11_error(Display* display, XErrorEvent* event) {
  if (record_x11_error(display, event->error_code)) return 0;
  // An untrapped error on our own connection (a window that went away between two requests) is
  // dropped; the request that caused it reports failure through its own result.
  if (is_own(display)) return 0;
  ErrorHandler chained;
  {
    std::lock_guard lock(registry_mutex);
    chained = previous_handler;
  }
  return chained != nullptr ? chained(display, event) : 0;
}

}  // namespace

void init_x11_threads() {
  XInitThreads();
}

std::unique_ptr<X11Display> X11Display::open() {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return nullptr;
  {
    std::lock_guard lock(registry_mutex);
    own_displays.push_back(display);
  }
  install_handler();
  return std::unique_ptr<X11Display>(new X11Display(display));
}

X11Display::~X11Display() {
  XCloseDisplay(display_);
  std::lock_guard lock(registry_mutex);
  own_displays.erase(std::remove(own_displays.begin(), own_displays.end(), display_),
                     own_displays.end());
}

unsigned long X11Display::root() const {
  return DefaultRootWindow(display_);
}

unsigned long X11Display::atom(const char* name) const {
  return XInternAtom(display_, name, False);
}

X11ErrorTrap::X11ErrorTrap(Display* display) : display_(display), outer_(current_trap) {
  install_handler();
  // Errors of earlier requests belong to no trap.
  XSync(display_, False);
  current_trap = this;
}

X11ErrorTrap::~X11ErrorTrap() {
  XSync(display_, False);
  current_trap = outer_;
}

int X11ErrorTrap::sync() {
  XSync(display_, False);
  return first_error_;
}

}  // namespace larkspire::desktop::platform::linux_os
