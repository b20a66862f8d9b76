#include "larkspire/desktop/platform/linux/appindicator_tray.hpp"

#include <gtk/gtk.h>
#include <libayatana-appindicator/app-indicator.h>

namespace larkspire::desktop::platform::linux {
namespace {

struct IconLocation {
  std::string folder;
  std::string name;  // file name without its extension, as an icon theme names icons
};

IconLocation split_icon_path(const std::string& path) {
  std::size_t slash = path.rfind('/');
  std::string folder = slash == std::string::npos ? "." : path.substr(0, slash == 0 ? 1 : slash);
  std::string file = slash == std::string::npos ? path : path.substr(slash + 1);
  std::size_t dot = file.rfind('.');
  if (dot != std::string::npos && dot > 0) file.resize(dot);
  return {folder, file};
}

}  // namespace

AppIndicatorTray::~AppIndicatorTray() {
  if (indicator_ != nullptr) {
    app_indicator_set_status(indicator_, APP_INDICATOR_STATUS_PASSIVE);
    g_object_unref(indicator_);
  }
  if (menu_ != nullptr) {
    gtk_widget_destroy(menu_);
    g_object_unref(menu_);
  }
}

std::optional<std::string> AppIndicatorTray::build(
    const std::string& id, const std::string& title, const std::optional<std::string>& icon_path,
    const std::vector<TrayMenuEntry>& entries, std::function<void(const std::string&)> on_menu) {
  if (indicator_ != nullptr) return "the tray icon has been built already";
  if (icon_path && !icon_path->empty()) {
    IconLocation icon = split_icon_path(*icon_path);
    indicator_ =
        app_indicator_new_with_path(id.c_str(), icon.name.c_str(),
                                    APP_INDICATOR_CATEGORY_APPLICATION_STATUS, icon.folder.c_str());
  } else {
    indicator_ = app_indicator_new(id.c_str(), "", APP_INDICATOR_CATEGORY_APPLICATION_STATUS);
  }
  if (indicator_ == nullptr) return "could not create the tray icon";
  app_indicator_set_title(indicator_, title.c_str());

  menu_ = gtk_menu_new();
  g_object_ref_sink(menu_);
  on_menu_ = std::move(on_menu);
  for (const TrayMenuEntry& entry : entries) {
    GtkWidget* item = gtk_menu_item_new_with_label(entry.text.c_str());
    if (item == nullptr) return "could not create the menu item \"" + entry.id + "\"";
    handlers_.push_back(std::make_unique<Handler>(Handler{this, entry.id}));
    g_signal_connect(item, "activate", G_CALLBACK(+[](GtkMenuItem*, gpointer data) {
                       auto* handler = static_cast<Handler*>(data);
                       if (handler->tray->on_menu_) handler->tray->on_menu_(handler->id);
                     }),
                     handlers_.back().get());
    gtk_menu_shell_append(GTK_MENU_SHELL(menu_), item);
    gtk_widget_show(item);
    items_.push_back(item);
  }
  app_indicator_set_menu(indicator_, GTK_MENU(menu_));
  app_indicator_set_status(indicator_, APP_INDICATOR_STATUS_ACTIVE);
  return std::nullopt;
}

std::vector<std::string> AppIndicatorTray::menu_texts() const {
  std::vector<std::string> texts;
  for (GtkWidget* item : items_) texts.emplace_back(gtk_menu_item_get_label(GTK_MENU_ITEM(item)));
  return texts;
}

bool AppIndicatorTray::activate(std::size_t index) {
  if (index >= items_.size()) return false;
  gtk_menu_item_activate(GTK_MENU_ITEM(items_[index]));
  return true;
}

}  // namespace larkspire::desktop::platform::linux
