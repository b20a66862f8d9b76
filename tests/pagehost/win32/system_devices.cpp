#include "pagehost/win32/system_devices.hpp"

#include <future>

namespace larkspire::testing {

namespace win32 = desktop::platform::win32;

core::Result<std::unique_ptr<SystemDevices>, std::string> SystemDevices::start() {
  std::unique_ptr<SystemDevices> devices(new SystemDevices());
  std::promise<core::Result<win32::MessageWindow*, desktop::platform::OsError>> made;
  devices->thread_ = std::thread([&made] {
    auto window = win32::MessageWindow::create();
    if (!window) {
      made.set_value(core::fail(window.error()));
      return;
    }
    made.set_value(window->get());
    win32::run_message_loop();
    // The window goes on the thread that made it.
  });
  auto window = made.get_future().get();
  if (!window) {
    devices->thread_.join();
    return core::fail("cannot create the clipboard's window: " +
                      desktop::platform::os_error_text(window.error()));
  }
  devices->window_ = *window;
  devices->clipboard_calls_.emplace((*window)->handle());
  devices->clipboard_.emplace(*devices->clipboard_calls_);
  return devices;
}

SystemDevices::~SystemDevices() {
  if (window_ != nullptr) window_->post([] { win32::quit_message_loop(0); });
  if (thread_.joinable()) thread_.join();
}

}  // namespace larkspire::testing
