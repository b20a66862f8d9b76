#pragma once
// The program's hidden window: it receives the tray's and the hotkey's messages, the taskbar's
// re-creation broadcast, and work posted to its thread; it also owns the clipboard while the
// program writes to it. A hidden top-level window, not a message-only one: those miss
// broadcasts such as TaskbarCreated.

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "larkspire/core/result.hpp"
#include "larkspire/desktop/platform/os_error.hpp"

namespace larkspire::desktop::platform::win32 {

struct WindowMessage {
  unsigned id;
  std::uintptr_t wparam;
  std::intptr_t lparam;
};

class MessageWindow {
 public:
  // Takes the message and sets its result, or answers false to pass it on.
  using Handler = std::function<bool(const WindowMessage&, std::intptr_t& result)>;

  // Created on the calling thread, whose message loop then serves it.
  static core::Result<std::unique_ptr<MessageWindow>, OsError> create();
  ~MessageWindow();
  MessageWindow(const MessageWindow&) = delete;
  MessageWindow& operator=(const MessageWindow&) = delete;

  std::uintptr_t handle() const { return handle_; }

  // Handlers see each message in the order they were added. On the window's thread only.
  void add_handler(Handler handler);

  // Runs the work on the window's thread, in the order posted; false when it could not be
  // posted. Any thread.
  bool post(std::function<void()> work);

 private:
  MessageWindow() = default;
  static std::intptr_t __stdcall procedure(void* window, unsigned message, std::uintptr_t wparam,
                                           std::intptr_t lparam);
  void run_posted();

  std::uintptr_t handle_ = 0;
  std::vector<Handler> handlers_;
  std::mutex posted_mutex_;
  std::deque<std::function<void()>> posted_;
};

// Serves the calling thread's windows until quit_message_loop; answers the code it was given.
int run_message_loop();

// Ends run_message_loop on the calling thread with the code (PostQuitMessage).
void quit_message_loop(int code);

}  // namespace larkspire::desktop::platform::win32
