#pragma once
// A shell without a window system, for tests and the page host: calls come from the caller of
// invoke (its "event-loop thread"), events go to a sink, and window `main` records what was
// done to it.

#include <mutex>
#include <string>
#include <vector>

#include "larkspire/desktop/shell/shell.hpp"

namespace larkspire::desktop {

class HeadlessWindow final : public Window {
 public:
  void show() override { record("show"); }
  void hide() override { record("hide"); }
  void unminimize() override { record("unminimize"); }
  void minimize() override { record("minimize"); }
  void set_focus() override { record("set_focus"); }
  std::optional<std::uintptr_t> native_handle() const override { return kHandle; }

  static constexpr std::uintptr_t kHandle = 0x1000;
  // The operations in the order they were asked for.
  std::vector<std::string> operations() const;

 private:
  void record(const char* operation);

  mutable std::mutex mutex_;
  std::vector<std::string> operations_;
};

class HeadlessShell final : public Shell {
 public:
  // The event's name and its payload as compact JSON text.
  using EventSink = std::function<void(std::string_view event, const core::SecretString& payload)>;

  void set_command_handler(CommandHandler handler) override { handler_ = std::move(handler); }
  void emit(std::string_view event, const nlohmann::json& payload) override;
  Window* main_window() override { return &window_; }
  // Records the status; the caller decides what ending means (the page host stops reading).
  void exit(int status) override;

  // Set before the first call; events sent while none is set are dropped.
  void set_event_sink(EventSink sink) { event_sink_ = std::move(sink); }
  // Calls a command as the page does; the answer reaches sink exactly once, from any thread.
  void invoke(std::string name, nlohmann::json args, ReplySink sink);

  HeadlessWindow& window() { return window_; }
  // The status of the first exit asked for, or none.
  std::optional<int> exit_status() const;
  // Runs on each exit, after recording it.
  void set_exit_handler(std::function<void(int status)> handler) {
    exit_handler_ = std::move(handler);
  }

 private:
  CommandHandler handler_;
  EventSink event_sink_;
  HeadlessWindow window_;
  mutable std::mutex exit_mutex_;
  std::optional<int> exit_status_;
  std::function<void(int)> exit_handler_;
};

}  // namespace larkspire::desktop
