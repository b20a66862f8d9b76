#include "desktop_linux/x_session.hpp"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <gtk/gtk.h>

#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "larkspire/core/unicode.hpp"
#include "larkspire/desktop/platform/linux/x11_display.hpp"

namespace larkspire::testing {
namespace {

// Before any X connection of the process.
const bool x_threads = (desktop::platform::linux_os::init_x11_threads(), true);

class GtkThread {
 public:
  GtkThread() {
    std::unique_lock lock(mutex_);
    thread_ = std::thread([this] {
      bool ok = gtk_init_check(nullptr, nullptr);
      {
        std::lock_guard lock(mutex_);
        ready_ = true;
        ok_ = ok;
      }
      changed_.notify_all();
      if (ok) gtk_main();
    });
    thread_.detach();
    changed_.wait(lock, [this] { return ready_; });
    if (!ok_) throw std::runtime_error("GTK could not be initialised");
  }

  void run(const std::function<void()>& work) {
    struct Job {
      const std::function<void()>* work = nullptr;
      std::mutex mutex;
      std::condition_variable done_signal;
      bool done = false;
    } job;
    job.work = &work;
    g_idle_add(
        [](gpointer data) -> gboolean {
          auto* job = static_cast<Job*>(data);
          (*job->work)();
          std::lock_guard lock(job->mutex);
          job->done = true;
          job->done_signal.notify_all();
          return G_SOURCE_REMOVE;
        },
        &job);
    std::unique_lock lock(job.mutex);
    job.done_signal.wait(lock, [&] { return job.done; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool ready_ = false;
  bool ok_ = false;
  std::thread thread_;
};

}  // namespace

void on_gtk_thread(const std::function<void()>& work) {
  (void)x_threads;
  static GtkThread thread;
  thread.run(work);
}

bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return condition();
}

bool finishes_within(std::function<void()> work, std::chrono::milliseconds limit) {
  struct Done {
    std::mutex mutex;
    std::condition_variable changed;
    bool done = false;
  };
  auto state = std::make_shared<Done>();
  std::thread([state, work = std::move(work)] {
    work();
    std::lock_guard lock(state->mutex);
    state->done = true;
    state->changed.notify_all();
  }).detach();
  std::unique_lock lock(state->mutex);
  return state->changed.wait_for(lock, limit, [&] { return state->done; });
}

XClient::XClient() : display_(XOpenDisplay(nullptr)) {
  if (display_ == nullptr) throw std::runtime_error("no X display: run the tests under under_x");
}

XClient::~XClient() {
  XCloseDisplay(display_);
}

Window XClient::create_window(const char* net_wm_name, const char* wm_name_latin1) {
  Window window =
      XCreateSimpleWindow(display_, DefaultRootWindow(display_), 10, 10, 200, 100, 0, 0, 0xFFFFFF);
  XSelectInput(display_, window, KeyPressMask | KeyReleaseMask | StructureNotifyMask);
  if (net_wm_name != nullptr) {
    XChangeProperty(display_, window, XInternAtom(display_, "_NET_WM_NAME", False),
                    XInternAtom(display_, "UTF8_STRING", False), 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(net_wm_name),
                    static_cast<int>(std::strlen(net_wm_name)));
  }
  if (wm_name_latin1 != nullptr) {
    XChangeProperty(display_, window, XA_WM_NAME, XA_STRING, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(wm_name_latin1),
                    static_cast<int>(std::strlen(wm_name_latin1)));
  }
  XMapWindow(display_, window);
  // Wait until it is viewable, so that it can take the focus; under a window manager, once it
  // has mapped the window.
  eventually(
      [&] {
        XWindowAttributes attributes{};
        XGetWindowAttributes(display_, window, &attributes);
        return attributes.map_state == IsViewable;
      },
      std::chrono::seconds(20));
  return window;
}

void XClient::focus(Window window) {
  XSetInputFocus(display_, window, RevertToParent, CurrentTime);
  XSync(display_, False);
}

void XClient::fake_key(unsigned long keysym, bool press) {
  KeyCode keycode = XKeysymToKeycode(display_, keysym);
  XTestFakeKeyEvent(display_, keycode, press, CurrentTime);
  XSync(display_, False);
}

std::string XClient::read_typed(Window window) {
  // The typing code waits for the server at each key, and the server sends a client's events
  // before its answer to a later request: after this round trip every key is in the queue.
  XSync(display_, False);
  std::string typed;
  while (XPending(display_) > 0) {
    XEvent event;
    XNextEvent(display_, &event);
    if (event.type == MappingNotify) {
      XRefreshKeyboardMapping(&event.xmapping);
      continue;
    }
    if (event.type != KeyPress || event.xkey.window != window) continue;
    KeySym keysym = NoSymbol;
    char buffer[16];
    XLookupString(&event.xkey, buffer, sizeof buffer, &keysym, nullptr);
    if (keysym >= 0x20 && keysym <= 0x7E) {
      typed.push_back(static_cast<char>(keysym));
    } else if (keysym >= 0xA0 && keysym <= 0xFF) {
      core::append_utf8(typed, static_cast<char32_t>(keysym));
    } else if ((keysym & 0xFF000000UL) == 0x01000000UL) {
      core::append_utf8(typed, static_cast<char32_t>(keysym & 0x00FFFFFFUL));
    } else if (keysym == XK_Return) {
      typed += "\n";
    } else if (keysym == XK_Tab) {
      typed += "\t";
    } else if (keysym == XK_BackSpace) {
      typed += "\b";
    } else if (IsModifierKey(keysym)) {
      // the user's Ctrl and Alt, or the Shift of the next key
    } else {
      const char* name = XKeysymToString(keysym);
      typed += "<" + std::string(name != nullptr ? name : "?") + ">";
    }
  }
  return typed;
}

}  // namespace larkspire::testing
