#include "larkspire/desktop/platform/linux/x11_windows.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <memory>

#include "larkspire/core/unicode.hpp"

namespace larkspire::desktop::platform::linux_os {
namespace {

struct XFreeDeleter {
  void operator()(void* data) const {
    if (data != nullptr) XFree(data);
  }
};
using XBytes = std::unique_ptr<unsigned char, XFreeDeleter>;

// One property of the window in the given type, or null. Errors (a window that is gone) give
// null as well.
XBytes read_property(Display* display, Window window, Atom property, Atom type, int format,
                     unsigned long& items) {
  Atom actual_type = 0;
  int actual_format = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  items = 0;
  X11ErrorTrap trap(display);
  int status = XGetWindowProperty(display, window, property, 0, 1 << 16, False, type, &actual_type,
                                  &actual_format, &items, &after, &data);
  XBytes owned(data);
  if (trap.sync() != 0 || status != Success || actual_type != type || actual_format != format) {
    items = 0;
    return nullptr;
  }
  return owned;
}

std::string latin1_to_utf8(const unsigned char* text, unsigned long size) {
  std::string out;
  out.reserve(size);
  for (unsigned long i = 0; i < size; ++i) core::append_utf8(out, text[i]);
  return out;
}

}  // namespace

WindowHandle X11Windows::foreground_window() {
  std::optional<X11Window> window = foreground();
  return window ? window_handle(*window) : WindowHandle::none;
}

std::optional<X11Window> X11Windows::foreground() {
  std::lock_guard lock(display_.lock());
  Display* display = display_.get();
  unsigned long items = 0;
  XBytes active = read_property(display, display_.root(), display_.atom("_NET_ACTIVE_WINDOW"),
                                XA_WINDOW, 32, items);
  if (active && items == 1) {
    Window window = *reinterpret_cast<const unsigned long*>(active.get());
    // A window manager that runs but has nothing active says None.
    return window != None ? std::optional<X11Window>(window) : std::nullopt;
  }
  X11Window window = focus_top_level();
  return window != 0 ? std::optional<X11Window>(window) : std::nullopt;
}

// The focus window climbed up to its client window (the one with WM_STATE), or to the child of
// the root when no window manager marks clients.
X11Window X11Windows::focus_top_level() {
  Display* display = display_.get();
  Window focus = None;
  int revert = 0;
  XGetInputFocus(display, &focus, &revert);
  if (focus == None || focus == PointerRoot) return 0;
  Atom wm_state = display_.atom("WM_STATE");
  Window root = display_.root();
  Window window = focus;
  while (window != root) {
    unsigned long items = 0;
    if (read_property(display, window, wm_state, wm_state, 32, items)) return window;
    Window parent = None;
    Window root_return = None;
    Window* children = nullptr;
    unsigned int count = 0;
    X11ErrorTrap trap(display);
    Status ok = XQueryTree(display, window, &root_return, &parent, &children, &count);
    if (children != nullptr) XFree(children);
    if (trap.sync() != 0 || ok == 0) return 0;
    if (parent == root) return window;
    window = parent;
  }
  return 0;
}

std::string X11Windows::title(X11Window window) {
  if (window == 0) return {};
  std::lock_guard lock(display_.lock());
  Display* display = display_.get();
  unsigned long items = 0;
  XBytes name = read_property(display, window, display_.atom("_NET_WM_NAME"),
                              display_.atom("UTF8_STRING"), 8, items);
  if (name) return std::string(reinterpret_cast<const char*>(name.get()), items);

  XTextProperty property{};
  X11ErrorTrap trap(display);
  Status ok = XGetWMName(display, window, &property);
  XBytes value(property.value);
  if (trap.sync() != 0 || ok == 0 || property.value == nullptr) return {};
  if (property.encoding == XA_STRING) return latin1_to_utf8(property.value, property.nitems);
  if (property.encoding == display_.atom("UTF8_STRING")) {
    return std::string(reinterpret_cast<const char*>(property.value), property.nitems);
  }
  // COMPOUND_TEXT and the like: Xlib's converter.
  char** list = nullptr;
  int count = 0;
  std::string title;
  if (Xutf8TextPropertyToTextList(display, &property, &list, &count) >= Success &&
      list != nullptr) {
    if (count > 0 && list[0] != nullptr) title = list[0];
    XFreeStringList(list);
  }
  return title;
}

bool X11Windows::exists(X11Window window) {
  if (window == 0) return false;
  std::lock_guard lock(display_.lock());
  XWindowAttributes attributes{};
  X11ErrorTrap trap(display_.get());
  Status ok = XGetWindowAttributes(display_.get(), window, &attributes);
  return trap.sync() == 0 && ok != 0;
}

bool X11Windows::bring_to_front(X11Window window) {
  if (window == 0) return false;
  std::lock_guard lock(display_.lock());
  Display* display = display_.get();
  Window root = display_.root();
  unsigned long items = 0;
  bool has_manager = read_property(display, root, display_.atom("_NET_SUPPORTING_WM_CHECK"),
                                   XA_WINDOW, 32, items) != nullptr &&
                     items == 1;
  X11ErrorTrap trap(display);
  if (has_manager) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = display_.atom("_NET_ACTIVE_WINDOW");
    event.xclient.format = 32;
    event.xclient.data.l[0] = 2;  // source: a pager, which window managers obey
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
  } else {
    XRaiseWindow(display, window);
    XSetInputFocus(display, window, RevertToParent, CurrentTime);
  }
  return trap.sync() == 0;
}

}  // namespace larkspire::desktop::platform::linux_os
