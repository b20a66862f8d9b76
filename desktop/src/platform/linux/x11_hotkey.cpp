#include "larkspire/desktop/platform/linux/x11_hotkey.hpp"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <glib-unix.h>
#include <glib.h>

#include <vector>

namespace larkspire::desktop::platform::linux {
namespace {

// The modifier bit that carries the keysym (Alt_L on Mod1, Num_Lock on Mod2 on most layouts);
// the fallback when no modifier carries it.
unsigned modifier_of(Display* display, KeySym keysym, unsigned fallback) {
  KeyCode keycode = XKeysymToKeycode(display, keysym);
  XModifierKeymap* map = XGetModifierMapping(display);
  if (map == nullptr) return fallback;
  unsigned found = 0;
  for (int modifier = 0; modifier < 8 && found == 0; ++modifier) {
    for (int i = 0; i < map->max_keypermod; ++i) {
      if (keycode != 0 && map->modifiermap[modifier * map->max_keypermod + i] == keycode) {
        found = 1u << modifier;
        break;
      }
    }
  }
  XFreeModifiermap(map);
  return found != 0 ? found : fallback;
}

gboolean hotkey_readable(gint, GIOCondition, gpointer self) {
  static_cast<X11Hotkey*>(self)->read_events();
  return G_SOURCE_CONTINUE;
}

}  // namespace

X11Hotkey::~X11Hotkey() {
  unregister();
}

bool X11Hotkey::register_hotkey(std::function<void()> on_press) {
  if (display_) return false;
  std::unique_ptr<X11Display> display = X11Display::open();
  if (!display) return false;
  Display* x = display->get();
  {
    std::lock_guard lock(display->lock());
    keycode_ = XKeysymToKeycode(x, XK_a);
    if (keycode_ == 0) return false;
    modifiers_ = ControlMask | modifier_of(x, XK_Alt_L, Mod1Mask);
    unsigned num_lock = modifier_of(x, XK_Num_Lock, 0);
    ignored_ = LockMask | num_lock;
    const std::vector<unsigned> variants = {0, LockMask, num_lock, LockMask | num_lock};
    Window root = display->root();
    // A combination that another client holds comes back as BadAccess, after the fact.
    X11ErrorTrap trap(x);
    for (unsigned extra : variants) {
      XGrabKey(x, keycode_, modifiers_ | extra, root, False, GrabModeAsync, GrabModeAsync);
    }
    if (trap.sync() != 0) {
      for (unsigned extra : variants) XUngrabKey(x, keycode_, modifiers_ | extra, root);
      trap.sync();
      return false;
    }
    // Held keys then repeat as presses only, which read_events drops.
    Bool supported = False;
    XkbSetDetectableAutoRepeat(x, True, &supported);
    XFlush(x);
  }
  on_press_ = std::move(on_press);
  down_ = false;
  display_ = std::move(display);
  source_ = g_unix_fd_add(ConnectionNumber(x), G_IO_IN, hotkey_readable, this);
  return true;
}

void X11Hotkey::unregister() {
  if (!display_) return;
  if (source_ != 0) g_source_remove(source_);
  source_ = 0;
  {
    std::lock_guard lock(display_->lock());
    XUngrabKey(display_->get(), AnyKey, AnyModifier, display_->root());
    XSync(display_->get(), False);
  }
  display_.reset();
  on_press_ = nullptr;
}

void X11Hotkey::read_events() {
  int presses = 0;
  {
    std::lock_guard lock(display_->lock());
    Display* x = display_->get();
    while (XPending(x) > 0) {
      XEvent event;
      XNextEvent(x, &event);
      if (event.type != KeyPress && event.type != KeyRelease) continue;
      if (static_cast<int>(event.xkey.keycode) != keycode_) continue;
      if (event.type == KeyRelease) {
        // Without detectable auto-repeat a held key sends release and press with one time stamp.
        if (XPending(x) > 0) {
          XEvent next;
          XPeekEvent(x, &next);
          if (next.type == KeyPress && next.xkey.keycode == event.xkey.keycode &&
              next.xkey.time == event.xkey.time) {
            XNextEvent(x, &next);
            continue;
          }
        }
        down_ = false;
        continue;
      }
      if ((event.xkey.state & ~ignored_) != modifiers_ || down_) continue;
      down_ = true;
      ++presses;
    }
  }
  for (int i = 0; i < presses && on_press_; ++i) on_press_();
}

}  // namespace larkspire::desktop::platform::linux
