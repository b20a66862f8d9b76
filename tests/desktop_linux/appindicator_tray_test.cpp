// The tray as a status notifier host sees it over the session bus: the indicator registers with
// the watcher, shows the icon file and the title, and its menu carries the three entries, whose
// activation reaches the menu handler.

#include "larkspire/desktop/platform/linux/appindicator_tray.hpp"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <atomic>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "desktop_linux/x_session.hpp"

namespace larkspire::testing {
namespace {

namespace fs = std::filesystem;
using desktop::platform::TrayIconSpec;
using desktop::platform::TrayMenuEvent;
using desktop::platform::linux_os::AppIndicatorTray;

// Introspection data of the watcher interface that this test serves: its two register methods and
// three read-only properties.
constexpr const char* kWatcherXml = R"(<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg type="s" direction="in"/></method>
    <method name="RegisterStatusNotifierHost"><arg type="s" direction="in"/></method>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
  </interface>
</node>)";

// A status notifier watcher with a host, as a desktop panel runs one; it records who registered.
class Watcher {
 public:
  // Opens a separate connection to the session bus, so the watcher is a bus client apart from the
  // tray's own.
  Watcher() {
    GError* error = nullptr;
    gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    connection_ = g_dbus_connection_new_for_address_sync(
        address,
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    g_free(address);
    // If the bus cannot be reached, connection_ stays null; later calls then have no connection,
    // and registered() never turns true.
    if (connection_ == nullptr) return;
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kWatcherXml, nullptr);
    // Static because the connection keeps using the vtable after the constructor returns. There is
    // no set handler, so properties cannot be written.
    static const GDBusInterfaceVTable vtable = {&Watcher::on_call, &Watcher::on_get, nullptr, {}};
    // The object is registered before the name is requested, so a tray that finds the name can
    // call it at once.
    g_dbus_connection_register_object(connection_, "/StatusNotifierWatcher", node->interfaces[0],
                                      &vtable, this, nullptr, nullptr);
    g_dbus_node_info_unref(node);
    // Takes the watcher's well-known name, with flags 0. The reply is only released, so a refused
    // request is not detected here.
    GVariant* reply = g_dbus_connection_call_sync(
        connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "RequestName", g_variant_new("(su)", "org.kde.StatusNotifierWatcher", 0u), nullptr,
        G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
    if (reply != nullptr) g_variant_unref(reply);
  }
  ~Watcher() {
    if (connection_ != nullptr) g_object_unref(connection_);
  }

  // The bus name and object path of the registered item, once there is one.
  bool registered(std::string& sender, std::string& path) {
    // on_call writes these fields from the bus dispatch while the test thread reads them, hence
    // the lock.
    std::lock_guard lock(mutex_);
    sender = sender_;
    path = path_;
    return !sender_.empty();
  }

  GVariant* call(const std::string& name, const std::string& path, const char* interface,
                 const char* method, GVariant* args) {
    // Synchronous call with a 5-second timeout. It returns null on error or timeout, and the
    // caller releases the reply.
    return g_dbus_connection_call_sync(connection_, name.c_str(), path.c_str(), interface, method,
                                       args, nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr,
                                       nullptr);
  }

  std::string property(const std::string& name, const std::string& path, const char* property) {
    GVariant* reply = call(name, path, "org.freedesktop.DBus.Properties", "Get",
                           g_variant_new("(ss)", "org.kde.StatusNotifierItem", property));
    // These marker texts keep a failed lookup readable in the test's EXPECT output instead of
    // crashing.
    if (reply == nullptr) return "<no answer>";
    GVariant* value = nullptr;
    g_variant_get(reply, "(v)", &value);
    // Object paths are also returned as text, which the Menu property needs.
    bool is_text = g_variant_is_of_type(value, G_VARIANT_TYPE_STRING) ||
                   g_variant_is_of_type(value, G_VARIANT_TYPE_OBJECT_PATH);
    std::string text = is_text ? g_variant_get_string(value, nullptr) : "<not a text>";
    g_variant_unref(value);
    g_variant_unref(reply);
    return text;
  }

 private:
  // Every method gets an empty success reply. Only RegisterStatusNotifierItem is recorded, with
  // the caller's bus name as the sender.
  static void on_call(GDBusConnection*, const gchar* sender, const gchar*, const gchar*,
                      const gchar* method, GVariant* parameters, GDBusMethodInvocation* invocation,
                      gpointer self) {
    auto* watcher = static_cast<Watcher*>(self);
    if (g_strcmp0(method, "RegisterStatusNotifierItem") == 0) {
      const gchar* item = nullptr;
      // "&s" borrows the string from parameters, so the path is copied into path_ under the lock.
      g_variant_get(parameters, "(&s)", &item);
      std::lock_guard lock(watcher->mutex_);
      watcher->sender_ = sender;
      // The item names its object path, or its bus name with the standard path.
      watcher->path_ = item[0] == '/' ? item : "/StatusNotifierItem";
    }
    g_dbus_method_invocation_return_value(invocation, nullptr);
  }

  // A host reported as present, so the indicator sees a panel to register with.
  // RegisteredStatusNotifierItems and any other property read as an empty string list.
  static GVariant* on_get(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                          const gchar* property, GError**, gpointer) {
    if (g_strcmp0(property, "IsStatusNotifierHostRegistered") == 0)
      return g_variant_new_boolean(TRUE);
    if (g_strcmp0(property, "ProtocolVersion") == 0) return g_variant_new_int32(0);
    return g_variant_new_strv(nullptr, 0);
  }

  GDBusConnection* connection_ = nullptr;
  std::mutex mutex_;
  std::string sender_;
  std::string path_;
};

struct MenuEntry {
  int id;
  std::string label;
};

// The top level of a dbusmenu layout: each child's id and label.
std::vector<MenuEntry> menu_entries(GVariant* layout_reply) {
  std::vector<MenuEntry> entries;
  guint revision = 0;
  GVariant* layout = nullptr;
  // The reply is (revision, layout), where layout is (id, properties, children) and child 2 is the
  // array of boxed children.
  g_variant_get(layout_reply, "(u@(ia{sv}av))", &revision, &layout);
  GVariant* children = g_variant_get_child_value(layout, 2);
  for (gsize i = 0; i < g_variant_n_children(children); ++i) {
    GVariant* boxed = g_variant_get_child_value(children, i);
    // Each child sits inside a variant and is unwrapped before its fields are read.
    GVariant* child = g_variant_get_variant(boxed);
    gint32 id = 0;
    GVariant* properties = nullptr;
    GVariant* grandchildren = nullptr;
    g_variant_get(child, "(i@a{sv}@av)", &id, &properties, &grandchildren);
    const gchar* label = "";
    // An entry without a label keeps the empty label.
    g_variant_lookup(properties, "label", "&s", &label);
    // The label borrows from properties, so it is copied here before properties is released.
    entries.push_back({id, label});
    g_variant_unref(properties);
    g_variant_unref(grandchildren);
    g_variant_unref(child);
    g_variant_unref(boxed);
  }
  g_variant_unref(children);
  g_variant_unref(layout);
  return entries;
}

TEST(AppIndicatorTray, RegistersWithItsIconAndMenuOnTheSessionBus) {
  // The process id in the folder name keeps parallel test runs from sharing an icon file.
  fs::path folder = fs::temp_directory_path() / ("larkspire-tray-" + std::to_string(::getpid()));
  fs::create_directories(folder);
  std::string icon = (folder / "larkspire.png").string();

  std::unique_ptr<Watcher> watcher;
  std::unique_ptr<AppIndicatorTray> tray;
  std::mutex chosen_mutex;
  std::vector<std::string> chosen;
  // The icon, the watcher and the tray are all made inside on_gtk_thread. An ASSERT inside the
  // lambda only ends the lambda, which is why tray is checked again after it.
  on_gtk_thread([&] {
    // A 16 × 16 image with alpha and 8 bits per channel, filled with one colour and saved as the
    // tray's icon file.
    GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, 16, 16);
    gdk_pixbuf_fill(pixbuf, 0x336699FF);
    ASSERT_TRUE(gdk_pixbuf_save(pixbuf, icon.c_str(), "png", nullptr, nullptr));
    g_object_unref(pixbuf);

    watcher = std::make_unique<Watcher>();
    tray = std::make_unique<AppIndicatorTray>(icon);
    auto image = tray->application_icon();
    ASSERT_TRUE(image.has_value());
    EXPECT_EQ(image->width, 16u);
    // The icon read back as 4 bytes per pixel: 16 × 16 × 4 = 1024.
    EXPECT_EQ(image->rgba.size(), 16u * 16u * 4u);
    EXPECT_EQ(image->rgba[0], 0x33);

    TrayIconSpec spec;
    spec.id = "main";
    spec.tooltip = "Larkspire";
    spec.image = image;
    spec.menu = {{"open", "Open Larkspire"}, {"lock", "Lock"}, {"quit", "Quit"}};
    spec.on_menu_event = [&](const TrayMenuEvent& event) {
      std::lock_guard lock(chosen_mutex);
      chosen.push_back(event.id);
    };
    ASSERT_TRUE(tray->build(std::move(spec)).has_value());
    // The tray is built once; a second build is expected to fail.
    EXPECT_FALSE(tray->build(TrayIconSpec{}).has_value());
  });
  ASSERT_TRUE(tray);

  std::string sender, path;
  // Registration happens over the bus, so the test polls until the watcher has recorded a sender
  // and path.
  ASSERT_TRUE(eventually([&] { return watcher->registered(sender, path); }));
  EXPECT_EQ(watcher->property(sender, path, "Title"), "Larkspire");
  // The test expects the icon name to be the file name without its extension, and the theme path
  // to be its folder.
  EXPECT_EQ(watcher->property(sender, path, "IconName"), "larkspire");
  EXPECT_EQ(watcher->property(sender, path, "IconThemePath"), folder.string());
  // Menu is an object path, which property() returns as text.
  std::string menu_path = watcher->property(sender, path, "Menu");

  GVariant* layout = watcher->call(sender, menu_path, "com.canonical.dbusmenu", "GetLayout",
                                   g_variant_new("(ii@as)", 0, -1, g_variant_new_strv(nullptr, 0)));
  ASSERT_NE(layout, nullptr) << menu_path;
  std::vector<MenuEntry> entries = menu_entries(layout);
  g_variant_unref(layout);
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].label, "Open Larkspire");
  EXPECT_EQ(entries[1].label, "Lock");
  EXPECT_EQ(entries[2].label, "Quit");

  // A click in the host's menu reaches the handler with the entry's id.
  GVariant* reply =
      watcher->call(sender, menu_path, "com.canonical.dbusmenu", "Event",
                    g_variant_new("(isvu)", entries[1].id, "clicked", g_variant_new_int32(0), 0u));
  if (reply != nullptr) g_variant_unref(reply);
  EXPECT_TRUE(eventually([&] {
    std::lock_guard lock(chosen_mutex);
    return chosen == std::vector<std::string>{"lock"};
  }));

  // The tray and the watcher are released on the thread they were made on, the tray first.
  on_gtk_thread([&] {
    tray.reset();
    watcher.reset();
  });
  // The temporary icon folder is removed at the end.
  fs::remove_all(folder);
}

}  // namespace
}  // namespace larkspire::testing
