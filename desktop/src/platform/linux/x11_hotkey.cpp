#include "larkspire/desktop/platform/linux/x11_hotkey.hpp"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <glib-unix.h>
#include <glib.h>

#include <vector>

namespace larkspire::desktop::platform::linux_os {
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

// The keysym of a chord's letter or digit; 0 for anything else.
KeySym keysym_of(char key) {
  if (key >= 'A' && key <= 'Z') return XK_a + (key - 'A');
  if (key >= '0' && key <= '9') return XK_0 + (key - '0');
  return 0;
}

gboolean hotkey_readable(gint, GIOCondition, gpointer self) {
  static_cast<X11Hotkey*>(self)->read_events();
  return G_SOURCE_CONTINUE;
}

}  // namespace

X11Hotkey::~X11Hotkey() {
  unregister();
}

core::Result<core::Ok, OsError> X11Hotkey::register_hotkey(KeyChord chord, bool no_repeat,
                                                           std::function<void()> on_press) {
  if (display_) return core::fail(OsError{kBadAccess, "a hotkey is registered already"});
  KeySym keysym = keysym_of(chord.key);
  std::unique_ptr<X11Display> display = X11Display::open();
  if (!display) return core::fail(OsError{0, "there is no X display for a global hotkey"});
  Display* x = display->get();
  {
    std::lock_guard lock(display->lock());
    keycode_ = keysym != 0 ? XKeysymToKeycode(x, keysym) : 0;
    if (keycode_ == 0) return core::fail(OsError{0, "no key of the keyboard carries that key"});
    modifiers_ = 0;
    if (chord.control) modifiers_ |= ControlMask;
    if (chord.shift) modifiers_ |= ShiftMask;
    if (chord.alt) modifiers_ |= modifier_of(x, XK_Alt_L, Mod1Mask);
    if (chord.super) modifiers_ |= modifier_of(x, XK_Super_L, Mod4Mask);
    unsigned num_lock = modifier_of(x, XK_Num_Lock, 0);
    ignored_ = LockMask | num_lock;
    const std::vector<unsigned> variants = {0, LockMask, num_lock, LockMask | num_lock};
    Window root = display->root();
    // A combination that another client holds comes back as BadAccess, after the fact: an
    // untrapped error would end the program.
    X11ErrorTrap trap(x);
    for (unsigned extra : variants) {
      XGrabKey(x, keycode_, modifiers_ | extra, root, False, GrabModeAsync, GrabModeAsync);
    }
    if (int error = trap.sync(); error != 0) {
      for (unsigned extra : variants) XUngrabKey(x, keycode_, modifiers_ | extra, root);
      trap.sync();
      if (error == BadAccess) {
        return core::fail(OsError{kBadAccess, "the key combination is held by another program"});
      }
      return core::fail(OsError{static_cast<std::uint32_t>(error), "the key could not be grabbed"});
    }
    // Held keys then repeat as presses without releases between them, which read_events drops.
    Bool supported = False;
    XkbSetDetectableAutoRepeat(x, True, &supported);
    XFlush(x);
  }
  on_press_ = std::move(on_press);
  no_repeat_ = no_repeat;
  down_ = false;
  display_ = std::move(display);
  source_ = g_unix_fd_add(ConnectionNumber(x), G_IO_IN, hotkey_readable, this);
  return core::Ok{};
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
        if (no_repeat_ && XPending(x) > 0) {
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
      if ((event.xkey.state & ~ignored_) != modifiers_) continue;
      if (down_ && no_repeat_) continue;
      down_ = true;
      ++presses;
    }
  }
  for (int i = 0; i < presses && on_press_; ++i) on_press_();
}

}  // namespace larkspire::desktop::platform::linux_os
