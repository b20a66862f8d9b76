#include "desktop_linux/window_manager.hpp"

#include <X11/Xatom.h>

#include <cstring>
#include <thread>

namespace larkspire::testing {
namespace {

bool has_frame_extents(Display* display, Window window, Atom extents) {
  Atom type = 0;
  int format = 0;
  unsigned long items = 0, after = 0;
  unsigned char* data = nullptr;
  XGetWindowProperty(display, window, extents, 0, 4, False, XA_CARDINAL, &type, &format, &items,
                     &after, &data);
  if (data != nullptr) XFree(data);
  return items == 4;
}

}  // namespace

bool window_manager_answers(Display* display, std::chrono::milliseconds limit) {
  // _NET_REQUEST_FRAME_EXTENTS for a window that is never mapped: the manager answers by
  // setting _NET_FRAME_EXTENTS on it.
  Window probe = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
  Atom request = XInternAtom(display, "_NET_REQUEST_FRAME_EXTENTS", False);
  Atom extents = XInternAtom(display, "_NET_FRAME_EXTENTS", False);
  auto deadline = std::chrono::steady_clock::now() + limit;
  bool answered = false;
  while (!answered && std::chrono::steady_clock::now() < deadline) {
    // Asked again each time: the first asks may sit unread in the starting manager.
    XEvent event;
    std::memset(&event, 0, sizeof event);
    event.xclient.type = ClientMessage;
    event.xclient.window = probe;
    event.xclient.message_type = request;
    event.xclient.format = 32;
    XSendEvent(display, DefaultRootWindow(display), False,
               SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XFlush(display);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    answered = has_frame_extents(display, probe, extents);
  }
  XDestroyWindow(display, probe);
  XSync(display, False);
  return answered;
}

}  // namespace larkspire::testing
