#pragma once
// The tray icon as an Ayatana AppIndicator: an icon and a menu, shown by the desktop's status
// notifier host over the session bus. An indicator has no click events and no tooltip (the
// tooltip text becomes its title), so every action goes through its menu; the host re-registers
// the indicator by itself when it restarts.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "larkspire/desktop/platform/tray.hpp"

// GTK's and AppIndicator's own types.
typedef struct _AppIndicator AppIndicator;
typedef struct _GtkWidget GtkWidget;

namespace larkspire::desktop::platform::linux_os {

class AppIndicatorTray final : public Tray {
 public:
  // The indicator takes its image from a file: the application's icon at icon_path, when there
  // is one. indicator_id names it on the session bus.
  explicit AppIndicatorTray(std::optional<std::string> icon_path,
                            std::string indicator_id = "com.larkspire.desktop")
      : icon_path_(std::move(icon_path)), indicator_id_(std::move(indicator_id)) {}
  ~AppIndicatorTray() override;
  AppIndicatorTray(const AppIndicatorTray&) = delete;
  AppIndicatorTray& operator=(const AppIndicatorTray&) = delete;

  // The icon file's pixels, or none when there is no file or it cannot be read.
  std::optional<TrayImage> application_icon() override;
  // On the GTK main thread. With an image in the settings the icon file is shown, else none.
  core::Result<core::Ok, std::string> build(TrayIconSpec spec) override;
  // Nothing to do: the indicator library registers again with a new host itself.
  bool add_again() override { return indicator_ != nullptr; }

  // What the menu holds, for tests: the entries' texts in order, and activating one by index.
  std::vector<std::string> menu_texts() const;
  bool activate(std::size_t index);
  AppIndicator* indicator() const { return indicator_; }

 private:
  struct Handler {
    AppIndicatorTray* tray;
    std::string id;
  };
  std::optional<std::string> icon_path_;
  std::string indicator_id_;
  AppIndicator* indicator_ = nullptr;
  GtkWidget* menu_ = nullptr;
  std::vector<GtkWidget*> items_;
  std::vector<std::unique_ptr<Handler>> handlers_;
  std::function<void(const TrayMenuEvent&)> on_menu_;
};

}  // namespace larkspire::desktop::platform::linux_os
