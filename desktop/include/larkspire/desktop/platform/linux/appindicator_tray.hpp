#pragma once
// The tray icon as an Ayatana AppIndicator: an icon and a menu, shown by the desktop's status
// notifier host over the session bus. An indicator has no click events and no tooltip: every
// action goes through its menu.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// GTK's and AppIndicator's own types.
typedef struct _AppIndicator AppIndicator;
typedef struct _GtkWidget GtkWidget;

namespace larkspire::desktop::platform::linux {

struct TrayMenuEntry {
  std::string id;
  std::string text;
};

class AppIndicatorTray {
 public:
  AppIndicatorTray() = default;
  ~AppIndicatorTray();
  AppIndicatorTray(const AppIndicatorTray&) = delete;
  AppIndicatorTray& operator=(const AppIndicatorTray&) = delete;

  // On the GTK main thread. The icon is an image file (none: the indicator shows no image);
  // on_menu receives the id of the activated entry on the main thread. Empty on success, else
  // what failed.
  std::optional<std::string> build(const std::string& id, const std::string& title,
                                   const std::optional<std::string>& icon_path,
                                   const std::vector<TrayMenuEntry>& entries,
                                   std::function<void(const std::string&)> on_menu);

  // What the menu holds, for tests: the entries' texts in order, and activating one by index.
  std::vector<std::string> menu_texts() const;
  bool activate(std::size_t index);
  AppIndicator* indicator() const { return indicator_; }

 private:
  struct Handler {
    AppIndicatorTray* tray;
    std::string id;
  };
  AppIndicator* indicator_ = nullptr;
  GtkWidget* menu_ = nullptr;
  std::vector<GtkWidget*> items_;
  std::vector<std::unique_ptr<Handler>> handlers_;
  std::function<void(const std::string&)> on_menu_;
};

}  // namespace larkspire::desktop::platform::linux
