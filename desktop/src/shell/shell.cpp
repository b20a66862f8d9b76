#include "larkspire/desktop/shell/shell.hpp"

namespace larkspire::desktop {

std::string command_not_found_text(std::string_view name) {
  std::string text = "Command ";
  text.append(name);
  text.append(" not found");
  return text;
}

void deliver_call(const CommandHandler& handler, CommandCall call) {
  if (handler && handler(call)) return;
  call.responder.reject(command_not_found_text(call.name));
}

void show_main_window(Shell& shell) {
  Window* window = shell.main_window();
  if (window == nullptr) return;
  window->show();
  window->unminimize();
  window->set_focus();
}

}  // namespace larkspire::desktop
