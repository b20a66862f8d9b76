#pragma once
// Every platform interface the integrations use, handed around as one value.

#include "larkspire/desktop/platform/clock.hpp"
#include "larkspire/desktop/platform/hotkey.hpp"
#include "larkspire/desktop/platform/idle_time.hpp"
#include "larkspire/desktop/platform/keyboard.hpp"
#include "larkspire/desktop/platform/tray.hpp"
#include "larkspire/desktop/platform/window_system.hpp"

namespace larkspire::desktop::platform {

class Clipboard;
class RemoteDesktop;

struct Platform {
  Clock& clock;
  ThreadStarter& threads;
  WindowSystem& windows;
  Keyboard& keyboard;
  IdleTime& idle;
  Tray& tray;
  Hotkey& hotkey;
  Clipboard& clipboard;
  RemoteDesktop& remote_desktop;
};

}  // namespace larkspire::desktop::platform
