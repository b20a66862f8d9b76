#include "larkspire/desktop/platform/linux/appindicator_tray.hpp"

#include <gtk/gtk.h>
#include <libayatana-appindicator/app-indicator.h>

namespace larkspire::desktop::platform::linux_os {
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

std::optional<TrayImage> AppIndicatorTray::application_icon() {
  if (!icon_path_ || icon_path_->empty()) return std::nullopt;
  GdkPixbuf* loaded = gdk_pixbuf_new_from_file(icon_path_->c_str(), nullptr);
  if (loaded == nullptr) return std::nullopt;
  GdkPixbuf* pixbuf = gdk_pixbuf_add_alpha(loaded, FALSE, 0, 0, 0);
  g_object_unref(loaded);
  if (pixbuf == nullptr) return std::nullopt;
  TrayImage image;
  image.width = static_cast<std::uint32_t>(gdk_pixbuf_get_width(pixbuf));
  image.height = static_cast<std::uint32_t>(gdk_pixbuf_get_height(pixbuf));
  const guchar* pixels = gdk_pixbuf_read_pixels(pixbuf);
  int stride = gdk_pixbuf_get_rowstride(pixbuf);
  image.rgba.reserve(static_cast<std::size_t>(image.width) * image.height * 4);
  for (std::uint32_t row = 0; row < image.height; ++row) {
    const guchar* line = pixels + static_cast<std::size_t>(row) * stride;
    image.rgba.insert(image.rgba.end(), line, line + image.width * 4);
  }
  g_object_unref(pixbuf);
  return image;
}

core::Result<core::Ok, std::string> AppIndicatorTray::build(TrayIconSpec spec) {
  if (indicator_ != nullptr) return core::fail(std::string("the tray icon has been built already"));
  if (spec.image && icon_path_ && !icon_path_->empty()) {
    IconLocation icon = split_icon_path(*icon_path_);
    indicator_ =
        app_indicator_new_with_path(indicator_id_.c_str(), icon.name.c_str(),
                                    APP_INDICATOR_CATEGORY_APPLICATION_STATUS, icon.folder.c_str());
  } else {
    indicator_ =
        app_indicator_new(indicator_id_.c_str(), "", APP_INDICATOR_CATEGORY_APPLICATION_STATUS);
  }
  if (indicator_ == nullptr) return core::fail(std::string("could not create the tray icon"));
  app_indicator_set_title(indicator_, spec.tooltip.c_str());

  menu_ = gtk_menu_new();
  g_object_ref_sink(menu_);
  on_menu_ = std::move(spec.on_menu_event);
  for (const TrayMenuItem& entry : spec.menu) {
    GtkWidget* item = gtk_menu_item_new_with_label(entry.text.c_str());
    if (item == nullptr) {
      return core::fail("could not create the menu item \"" + entry.id + "\"");
    }
    handlers_.push_back(std::make_unique<Handler>(Handler{this, entry.id}));
    g_signal_connect(item, "activate", G_CALLBACK(+[](GtkMenuItem*, gpointer data) {
                       auto* handler = static_cast<Handler*>(data);
                       if (handler->tray->on_menu_)
                         handler->tray->on_menu_(TrayMenuEvent{handler->id});
                     }),
                     handlers_.back().get());
    gtk_menu_shell_append(GTK_MENU_SHELL(menu_), item);
    gtk_widget_show(item);
    items_.push_back(item);
  }
  app_indicator_set_menu(indicator_, GTK_MENU(menu_));
  app_indicator_set_status(indicator_, APP_INDICATOR_STATUS_ACTIVE);
  return core::Ok{};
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

}  // namespace larkspire::desktop::platform::linux_os
