#include "larkspire/desktop/testing/headless_shell.hpp"

namespace larkspire::desktop {

std::vector<std::string> HeadlessWindow::operations() const {
  std::lock_guard lock(mutex_);
  return operations_;
}

void HeadlessWindow::record(const char* operation) {
  std::lock_guard lock(mutex_);
  operations_.emplace_back(operation);
}

void HeadlessShell::emit(std::string_view event, const nlohmann::json& payload) {
  if (!event_sink_) return;
  // Invalid UTF-8 in a text becomes U+FFFD rather than an exception.
  core::SecretString text(payload.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
  event_sink_(event, text);
}

void HeadlessShell::exit(int status) {
  {
    std::lock_guard lock(exit_mutex_);
    if (!exit_status_) exit_status_ = status;
  }
  if (exit_handler_) exit_handler_(status);
}

std::optional<int> HeadlessShell::exit_status() const {
  std::lock_guard lock(exit_mutex_);
  return exit_status_;
}

void HeadlessShell::invoke(std::string name, nlohmann::json args, ReplySink sink) {
  deliver_call(handler_, CommandCall{std::move(name), WipedJson(std::move(args)),
                                     Responder(std::move(sink))});
}

}  // namespace larkspire::desktop
