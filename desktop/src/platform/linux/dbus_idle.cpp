#include "larkspire/desktop/platform/linux/dbus_idle.hpp"

#include <gio/gio.h>

namespace larkspire::desktop::platform::linux_os {
namespace {

constexpr int kCallTimeoutMs = 2000;

// The method's single reply value, or null when the call fails (no such service, object or
// method, or a reply of another type).
GVariant* call(GDBusConnection* bus, const char* name, const char* path, const char* interface,
               const char* method, const char* reply_type) {
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_sync(
      bus, name, path, interface, method, nullptr, G_VARIANT_TYPE(reply_type),
      G_DBUS_CALL_FLAGS_NO_AUTO_START, kCallTimeoutMs, nullptr, &error);
  if (error != nullptr) g_error_free(error);
  return reply;
}

std::optional<std::uint64_t> gnome_idle_ms(GDBusConnection* bus) {
  GVariant* reply = call(bus, "org.gnome.Mutter.IdleMonitor", "/org/gnome/Mutter/IdleMonitor/Core",
                         "org.gnome.Mutter.IdleMonitor", "GetIdletime", "(t)");
  if (reply == nullptr) return std::nullopt;
  guint64 ms = 0;
  g_variant_get(reply, "(t)", &ms);
  g_variant_unref(reply);
  return ms;
}

// GetSessionIdleTime is read as milliseconds, which is what KDE's service answers. A service
// that answered seconds would only make the lock come later; the other reading would lock a
// KDE session within a second of idleness.
std::optional<std::uint64_t> screen_saver_idle_ms(GDBusConnection* bus) {
  for (const char* path : {"/org/freedesktop/ScreenSaver", "/ScreenSaver"}) {
    GVariant* reply = call(bus, "org.freedesktop.ScreenSaver", path, "org.freedesktop.ScreenSaver",
                           "GetSessionIdleTime", "(u)");
    if (reply == nullptr) continue;
    guint32 ms = 0;
    g_variant_get(reply, "(u)", &ms);
    g_variant_unref(reply);
    return ms;
  }
  return std::nullopt;
}

}  // namespace

DbusIdleTime::DbusIdleTime(const std::string& bus_address) {
  GError* error = nullptr;
  if (bus_address.empty()) {
    bus_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  } else {
    bus_ = g_dbus_connection_new_for_address_sync(
        bus_address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
  }
  if (error != nullptr) g_error_free(error);
}

DbusIdleTime::~DbusIdleTime() {
  if (bus_ != nullptr) g_object_unref(bus_);
}

bool DbusIdleTime::available() {
  return idle_time().has_value();
}

std::optional<std::chrono::milliseconds> DbusIdleTime::idle_time() {
  if (bus_ == nullptr) return std::nullopt;
  auto ms = gnome_idle_ms(bus_);
  if (!ms) ms = screen_saver_idle_ms(bus_);
  if (!ms) return std::nullopt;
  return std::chrono::milliseconds(*ms);
}

}  // namespace larkspire::desktop::platform::linux_os
