// Idle time from the XScreenSaver extension grows without input and starts again with it.

#include <gtest/gtest.h>
// clang-format off
#include <X11/Xlib.h>
#include <X11/keysym.h>
// clang-format on

#include <thread>

#include "desktop_linux/x_session.hpp"
#include "larkspire/desktop/platform/linux/x11_idle.hpp"

namespace larkspire::testing {
namespace {

using desktop::platform::linux_os::X11Display;
using desktop::platform::linux_os::X11IdleTime;
using namespace std::chrono_literals;

TEST(IdleTime, GrowsWithoutInputAndRestartsWithIt) {
  XClient client;
  auto display = X11Display::open();
  ASSERT_NE(display, nullptr);
  X11IdleTime idle(*display);

  client.fake_key(XK_Shift_L, true);
  client.fake_key(XK_Shift_L, false);
  auto first = idle.idle_time();
  ASSERT_TRUE(first.has_value());
  EXPECT_LT(*first, 500ms);
  // The server read the first idle time before this sleep began and the later one after it ended.
  std::this_thread::sleep_for(300ms);
  auto later = idle.idle_time();
  ASSERT_TRUE(later.has_value());
  EXPECT_GE(*later, *first + 290ms);
  EXPECT_LT(*later, 5000ms);

  client.fake_key(XK_Shift_L, true);
  client.fake_key(XK_Shift_L, false);
  auto after_input = idle.idle_time();
  ASSERT_TRUE(after_input.has_value());
  EXPECT_LT(*after_input, 500ms);
}

}  // namespace
}  // namespace larkspire::testing
