#pragma once
// What the command layer and the integrations need of the application shell: the calls of the
// page handed to one command handler, events to the page and window `main`. The GTK shell, the
// Win32 layer and the headless shell of the tests implement it.

#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "larkspire/desktop/shell/command_call.hpp"

namespace larkspire::desktop {

// The page's single window. Each operation's outcome is ignored by its callers.
class Window {
 public:
  virtual ~Window() = default;
  virtual void show() = 0;
  virtual void hide() = 0;
  virtual void unminimize() = 0;
  virtual void minimize() = 0;
  virtual void set_focus() = 0;
  // The native window handle (an HWND or an X11 window id); none while it has none.
  virtual std::optional<std::uintptr_t> native_handle() const = 0;
};

enum class WindowEventKind { kCloseRequested };

// Called on the event-loop thread for every event of window `main`; true cancels a close
// request.
using WindowEventHook = std::function<bool(Window& window, WindowEventKind event)>;

// Takes a call on the shell's event-loop thread; false when the name is not one it handles,
// and then the call is left untouched.
using CommandHandler = std::function<bool(CommandCall&)>;

class Shell {
 public:
  static constexpr std::string_view kMainWindow = "main";

  virtual ~Shell() = default;

  // The handler that receives every call of the application's commands.
  virtual void set_command_handler(CommandHandler handler) = 0;
  // Sends the event to every page of the application. Any thread.
  virtual void emit(std::string_view event, const nlohmann::json& payload) = 0;
  // Window `main`, or null while it does not exist.
  virtual Window* main_window() = 0;
  // Ends the application with the exit status, from the main thread.
  virtual void exit(int status) = 0;
};

// "Command {} not found", the shell's answer to a name no handler takes.
std::string command_not_found_text(std::string_view name);

// Hands the call to the handler and answers the not-found text when it does not take it: what
// every shell does with a call of the page.
void deliver_call(const CommandHandler& handler, CommandCall call);

// Window `main` brought forward: shown, unminimized, focused, in that order; nothing when the
// window does not exist.
void show_main_window(Shell& shell);

}  // namespace larkspire::desktop
