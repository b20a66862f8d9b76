#pragma once
// The services the commands use besides their arguments: built by the set-up hook and handed to
// the dispatcher, which gives each command the ones it declares. Each is set once, on the
// event-loop thread, before the page's first command. One that was not set up (the command layer
// without integrations, as some tests run it) is answered for the commands that need it with the
// state text "state not managed for field `{key}` on command `{command}`. ...", key `state` for
// AppState and `integration` for the integrations. The desktop services are no state of the
// page's commands: the program always sets them up, and without them (a test that runs the
// command layer alone) copy_text and connect_rdp fail as an unforeseen failure does.

#include <memory>

namespace larkspire::desktop {

class AppState;  // runtime/app_state.hpp
namespace integrations {
struct DesktopServices;  // integrations/desktop_services.hpp
struct Integration;      // integrations/integration.hpp
}  // namespace integrations

struct CommandServices {
  std::shared_ptr<AppState> app;                           // every task
  std::shared_ptr<integrations::DesktopServices> desktop;  // copy_text, connect_rdp
  std::shared_ptr<integrations::Integration> integration;  // the commands that declare it
};

}  // namespace larkspire::desktop
