#pragma once
// The idle time of a Wayland session from the desktop's own services on the session bus:
// GNOME's idle monitor, else the screen saver service (KDE and others).

#include <chrono>
#include <optional>
#include <string>

#include "larkspire/desktop/platform/idle_time.hpp"

typedef struct _GDBusConnection GDBusConnection;

namespace larkspire::desktop::platform::linux_os {

class DbusIdleTime final : public IdleTime {
 public:
  // Connects to the bus at bus_address, or to the session bus when it is empty. Without a bus
  // the idle time is unavailable.
  explicit DbusIdleTime(const std::string& bus_address = {});
  ~DbusIdleTime() override;
  DbusIdleTime(const DbusIdleTime&) = delete;
  DbusIdleTime& operator=(const DbusIdleTime&) = delete;

  // From the first service that answers; none when none does.
  std::optional<std::chrono::milliseconds> idle_time() override;
  // Whether one of the services answers now.
  bool available() override;

 private:
  GDBusConnection* bus_ = nullptr;
};

}  // namespace larkspire::desktop::platform::linux_os
