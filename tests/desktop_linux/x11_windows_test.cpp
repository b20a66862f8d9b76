// The window in front, its title and bringing a window forward, without a window manager (the
// input focus) and with one (_NET_ACTIVE_WINDOW).

// gtest first: Xlib defines None as a macro.
#include <gtest/gtest.h>
// clang-format off
#include <X11/Xlib.h>
// clang-format on
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <string>

#include "desktop_linux/window_manager.hpp"
#include "desktop_linux/x_session.hpp"
#include "larkspire/desktop/platform/linux/x11_windows.hpp"

extern char** environ;

namespace larkspire::testing {
namespace {

using desktop::platform::native_value;
using desktop::platform::window_handle;
using desktop::platform::WindowHandle;
using desktop::platform::linux_os::X11Display;
using desktop::platform::linux_os::X11Windows;

class WindowsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    layer_display = X11Display::open();
    ASSERT_NE(layer_display, nullptr);
    windows = std::make_unique<X11Windows>(*layer_display);
  }

  std::string text_of(Window window) { return windows->window_title(window_handle(window)); }

  XClient client;
  std::unique_ptr<X11Display> layer_display;
  std::unique_ptr<X11Windows> windows;
};

TEST_F(WindowsTest, WithoutWindowManagerTheFocusedTopLevelIsInFront) {
  EXPECT_EQ(windows->foreground_window(), WindowHandle::none);
  Window utf8 = client.create_window("Übersicht – Café", "ignored when the UTF-8 name is set");
  Window latin1 = client.create_window(nullptr, "caf\xe9 latin");
  Window child = XCreateSimpleWindow(client.display(), latin1, 0, 0, 20, 20, 0, 0, 0);
  XMapWindow(client.display(), child);
  XSync(client.display(), False);

  client.focus(utf8);
  EXPECT_EQ(native_value(windows->foreground_window()), utf8);
  EXPECT_EQ(text_of(utf8), "Übersicht – Café");
  // A focused child counts as its top-level window.
  client.focus(child);
  EXPECT_EQ(native_value(windows->foreground_window()), latin1);
  EXPECT_EQ(text_of(latin1), "café latin");
  // A UTF-8 name with stray bytes comes back well-formed; a long one whole.
  EXPECT_EQ(text_of(client.create_window("bad \xFF \xE2\x82 title", nullptr)),
            "bad \xEF\xBF\xBD \xEF\xBF\xBD title");
  EXPECT_EQ(text_of(client.create_window(std::string(600, 'w').c_str(), nullptr)),
            std::string(600, 'w'));

  // Bringing forward gives the input focus.
  EXPECT_TRUE(windows->set_foreground_window(window_handle(utf8)));
  Window focus = 0;
  int revert = 0;
  XGetInputFocus(client.display(), &focus, &revert);
  EXPECT_EQ(focus, utf8);
}

TEST_F(WindowsTest, AWindowThatIsGoneIsNoWindowAndHasNoTitle) {
  Window window = client.create_window("Short-lived", nullptr);
  EXPECT_TRUE(windows->is_window(window_handle(window)));
  XDestroyWindow(client.display(), window);
  XSync(client.display(), False);
  EXPECT_FALSE(windows->is_window(window_handle(window)));
  EXPECT_EQ(text_of(window), "");
  EXPECT_FALSE(windows->is_window(WindowHandle::none));
  // The layer's connection survives the errors of requests on the gone window.
  EXPECT_FALSE(windows->set_foreground_window(window_handle(window)));
  EXPECT_TRUE(windows->is_window(window_handle(client.create_window("Next", nullptr))));
}

// A window manager of its own for the test's display, ended with the test.
class WindowManager {
 public:
  WindowManager() {
    char program[] = "openbox";
    char option[] = "--sm-disable";
    char* argv[] = {program, option, nullptr};
    started_ = posix_spawnp(&pid_, program, nullptr, nullptr, argv, environ) == 0;
  }
  ~WindowManager() {
    if (!started_) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  bool started() const { return started_; }

 private:
  pid_t pid_ = 0;
  bool started_ = false;
};

TEST_F(WindowsTest, WithWindowManagerTheActiveWindowIsInFrontAndComesForward) {
  WindowManager manager;
  ASSERT_TRUE(manager.started());
  ASSERT_TRUE(window_manager_answers(client.display(), std::chrono::seconds(20)));
  Window first = client.create_window("First", nullptr);
  Window second = client.create_window("Second", nullptr);

  for (Window target : {first, second, first}) {
    SCOPED_TRACE(target == first ? "first" : "second");
    EXPECT_TRUE(windows->set_foreground_window(window_handle(target)));
    EXPECT_TRUE(eventually([&] { return native_value(windows->foreground_window()) == target; }));
  }
  // The manager's frame is not what is named: the client window, with its title.
  EXPECT_EQ(text_of(native_value(windows->foreground_window())), "First");
}

}  // namespace
}  // namespace larkspire::testing
