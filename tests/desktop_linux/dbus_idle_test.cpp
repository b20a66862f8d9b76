// Idle time from the desktop's services on the session bus (the private bus that under_x starts):
// stand-ins own the services' names and answer with set values.

#include "larkspire/desktop/platform/linux/dbus_idle.hpp"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "larkspire/desktop/platform/linux/linux_platform.hpp"
#include "larkspire/desktop/platform/linux/x11_display.hpp"

namespace larkspire::testing {
namespace {

using desktop::platform::linux_os::DbusIdleTime;

std::string session_bus_address() {
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  return address != nullptr ? address : "";
}

GVariant* call_bus(GDBusConnection* bus, const char* method, GVariant* args) {
  return g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                     "org.freedesktop.DBus", method, args, nullptr,
                                     G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
}

// One object with one method that answers a single value of the given type ("t" or "u"),
// under a name of its own on the session bus, served on a thread of its own.
class StandInService {
 public:
  StandInService(std::string name, const char* path, const char* interface, const char* method,
                 std::string type, std::uint64_t value)
      : name_(std::move(name)), type_(std::move(type)), value_(value) {
    context_ = g_main_context_new();
    loop_ = g_main_loop_new(context_, FALSE);
    g_main_context_push_thread_default(context_);
    bus_ = g_dbus_connection_new_for_address_sync(
        session_bus_address().c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    if (bus_ != nullptr) {
      std::string xml = std::string("<node><interface name='") + interface + "'><method name='" +
                        method + "'><arg type='" + type_ +
                        "' direction='out'/></method></interface></node>";
      info_ = g_dbus_node_info_new_for_xml(xml.c_str(), nullptr);
      static const GDBusInterfaceVTable vtable = {&StandInService::answer, nullptr, nullptr, {}};
      registration_ = g_dbus_connection_register_object(bus_, path, info_->interfaces[0], &vtable,
                                                        this, nullptr, nullptr);
      // Flag 4: fail rather than queue behind another owner.
      GVariant* reply = call_bus(bus_, "RequestName", g_variant_new("(su)", name_.c_str(), 4u));
      guint32 result = 0;
      if (reply != nullptr) {
        g_variant_get(reply, "(u)", &result);
        g_variant_unref(reply);
      }
      owned_ = result == 1;
    }
    g_main_context_pop_thread_default(context_);
    thread_ = std::thread([this] {
      g_main_context_push_thread_default(context_);
      g_main_loop_run(loop_);
      g_main_context_pop_thread_default(context_);
    });
  }

  ~StandInService() {
    // Through the loop's own context: a quit before the loop began running would be lost.
    g_main_context_invoke(
        context_,
        [](gpointer loop) {
          g_main_loop_quit(static_cast<GMainLoop*>(loop));
          return G_SOURCE_REMOVE;
        },
        loop_);
    thread_.join();
    if (bus_ != nullptr) {
      if (owned_) {
        GVariant* reply = call_bus(bus_, "ReleaseName", g_variant_new("(s)", name_.c_str()));
        if (reply != nullptr) g_variant_unref(reply);
      }
      if (registration_ != 0) g_dbus_connection_unregister_object(bus_, registration_);
      g_dbus_connection_close_sync(bus_, nullptr, nullptr);
      g_object_unref(bus_);
    }
    if (info_ != nullptr) g_dbus_node_info_unref(info_);
    g_main_loop_unref(loop_);
    g_main_context_unref(context_);
  }

  bool ready() const { return owned_ && registration_ != 0; }

 private:
  static void answer(GDBusConnection*, const char*, const char*, const char*, const char*,
                     GVariant*, GDBusMethodInvocation* invocation, gpointer self_pointer) {
    auto* self = static_cast<StandInService*>(self_pointer);
    GVariant* value = self->type_ == "t" ? g_variant_new("(t)", static_cast<guint64>(self->value_))
                                         : g_variant_new("(u)", static_cast<guint32>(self->value_));
    g_dbus_method_invocation_return_value(invocation, value);
  }

  std::string name_;
  std::string type_;
  std::uint64_t value_;
  GMainContext* context_ = nullptr;
  GMainLoop* loop_ = nullptr;
  GDBusConnection* bus_ = nullptr;
  GDBusNodeInfo* info_ = nullptr;
  guint registration_ = 0;
  bool owned_ = false;
  std::thread thread_;
};

std::unique_ptr<StandInService> gnome_monitor(std::uint64_t ms) {
  return std::make_unique<StandInService>("org.gnome.Mutter.IdleMonitor",
                                          "/org/gnome/Mutter/IdleMonitor/Core",
                                          "org.gnome.Mutter.IdleMonitor", "GetIdletime", "t", ms);
}

std::unique_ptr<StandInService> screen_saver(const char* path, std::uint64_t value) {
  return std::make_unique<StandInService>("org.freedesktop.ScreenSaver", path,
                                          "org.freedesktop.ScreenSaver", "GetSessionIdleTime", "u",
                                          value);
}

TEST(DbusIdleTime, ReadsTheFirstServiceThatAnswers) {
  ASSERT_FALSE(session_bus_address().empty());
  struct Case {
    const char* what;
    bool gnome;
    const char* screen_saver_path;  // or null
    std::uint64_t expected_ms;
  };
  const std::vector<Case> cases = {
      {"GNOME before the screen saver", true, "/org/freedesktop/ScreenSaver", 4'321'000},
      {"screen saver alone", false, "/org/freedesktop/ScreenSaver", 65'000},
      {"screen saver at its short path", false, "/ScreenSaver", 65'000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::unique_ptr<StandInService> gnome = c.gnome ? gnome_monitor(4'321'000) : nullptr;
    std::unique_ptr<StandInService> saver = screen_saver(c.screen_saver_path, 65'000);
    ASSERT_TRUE(!gnome || gnome->ready());
    ASSERT_TRUE(saver->ready());
    DbusIdleTime idle(session_bus_address());
    EXPECT_EQ(idle.idle_time(), std::chrono::milliseconds(c.expected_ms));
    EXPECT_TRUE(idle.available());
  }
}

TEST(DbusIdleTime, UnavailableWithoutTheServices) {
  ASSERT_FALSE(session_bus_address().empty());
  // A name of the screen saver's whose object lies elsewhere answers nothing either.
  auto elsewhere = screen_saver("/org/example/Other", 1'000);
  ASSERT_TRUE(elsewhere->ready());
  DbusIdleTime idle(session_bus_address());
  EXPECT_EQ(idle.idle_time(), std::nullopt);
  EXPECT_FALSE(idle.available());

  DbusIdleTime no_bus("unix:path=/nonexistent/bus");
  EXPECT_FALSE(no_bus.available());
  EXPECT_EQ(no_bus.idle_time(), std::nullopt);
}

// Under Wayland, Xwayland's idle time is not the session's: the platform asks the bus (which
// here offers no service) even where an X display opens.
TEST(DbusIdleTime, TheLinuxPlatformAsksTheBusInAWaylandSession) {
  struct Case {
    const char* wayland_display;  // or null
    const char* session_type;     // or null
    bool x11;
  };
  const std::vector<Case> cases = {
      {nullptr, nullptr, true},
      {nullptr, "x11", true},
      {"wayland-0", nullptr, false},
      {"", "wayland", false},
  };
  // Xvfb resets when its last client leaves; a connection of the test's own spans the cases.
  auto held = desktop::platform::linux_os::X11Display::open();
  ASSERT_NE(held, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.wayland_display ? c.wayland_display : "-") + " " +
                 (c.session_type ? c.session_type : "-"));
    for (auto [variable, value] : {std::pair{"WAYLAND_DISPLAY", c.wayland_display},
                                   std::pair{"XDG_SESSION_TYPE", c.session_type}}) {
      if (value != nullptr) {
        setenv(variable, value, 1);
      } else {
        unsetenv(variable);
      }
    }
    auto linux_platform = std::make_unique<desktop::platform::linux_os::LinuxPlatform>();
    ASSERT_TRUE(linux_platform->has_x_display());
    auto& idle = linux_platform->platform().idle;
    EXPECT_EQ(idle.idle_time().has_value(), c.x11);
    EXPECT_EQ(idle.available(), c.x11);
  }
  unsetenv("WAYLAND_DISPLAY");
  unsetenv("XDG_SESSION_TYPE");
}

}  // namespace
}  // namespace larkspire::testing
