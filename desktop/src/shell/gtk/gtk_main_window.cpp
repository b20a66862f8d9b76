#include "gtk_main_window.hpp"

#include <gdk/gdkx.h>

#include "larkspire/desktop/shell/gtk/main_thread.hpp"

namespace larkspire::desktop::gtk {

GtkMainWindow::GtkMainWindow(GtkWindow* window) : window_(window) {
  g_object_ref(window_);
}

GtkMainWindow::~GtkMainWindow() {
  g_object_unref(window_);
}

void GtkMainWindow::show() {
  run_on_main([window = window_] { gtk_widget_show(GTK_WIDGET(window)); });
}

void GtkMainWindow::hide() {
  run_on_main([window = window_] { gtk_widget_hide(GTK_WIDGET(window)); });
}

void GtkMainWindow::unminimize() {
  run_on_main([window = window_] { gtk_window_deiconify(window); });
}

void GtkMainWindow::minimize() {
  run_on_main([window = window_] { gtk_window_iconify(window); });
}

void GtkMainWindow::set_focus() {
  run_on_main([window = window_] {
    GdkWindow* native = gtk_widget_get_window(GTK_WIDGET(window));
    // With the server's time the window manager does not take it for focus stealing.
    if (native != nullptr && GDK_IS_X11_WINDOW(native)) {
      gtk_window_present_with_time(window, gdk_x11_get_server_time(native));
    } else {
      gtk_window_present(window);
    }
  });
}

std::optional<std::uintptr_t> GtkMainWindow::native_handle() const {
  std::uintptr_t xid = xid_.load();
  if (xid == 0) return std::nullopt;
  return xid;
}

void GtkMainWindow::realized() {
  GdkWindow* native = gtk_widget_get_window(GTK_WIDGET(window_));
  if (native != nullptr && GDK_IS_X11_WINDOW(native)) {
    xid_.store(static_cast<std::uintptr_t>(gdk_x11_window_get_xid(native)));
  }
}

}  // namespace larkspire::desktop::gtk
