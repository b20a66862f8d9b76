#pragma once
// The Win32 input calls in memory, as the typing code makes them: a log of every call, keys that
// can be held down, the window in front, and SendInput failures on demand. It answers for the
// windows too (the same GetForegroundWindow), so that typing's checks and the keyboard's read
// one window in front.

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "larkspire/desktop/platform/win32/input_calls.hpp"
#include "larkspire/desktop/platform/window_system.hpp"

namespace larkspire::desktop::platform::win32::testing {

class RecordingInputCalls final : public InputCalls, public WindowSystem {
 public:
  // "SendInput 2", "GetAsyncKeyState 0x11", "GetForegroundWindow".
  unsigned send_input(std::span<const KeyInput> inputs) override;
  std::int16_t async_key_state(int virtual_key) override;
  WindowHandle foreground_window() override;
  // Not logged.
  bool set_foreground_window(WindowHandle window) override;
  bool is_window(WindowHandle window) override;
  std::string window_title(WindowHandle window) override;

  // ---- Scripting ----
  void set_front(WindowHandle window);
  void set_key_down(int virtual_key, bool down);
  // SendInput calls from the count-th on (1-based) insert only `inserted` records.
  void fail_from_send(std::size_t send, unsigned inserted);
  // Runs at each SendInput call, before it is answered, with its number (1-based).
  void on_send(std::function<void(std::size_t send)> hook);

  // ---- Reading ----
  std::vector<std::string> log() const;
  // The records of the SendInput calls that inserted them all.
  std::vector<KeyInput> inputs() const;
  std::size_t sends() const;

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> log_;
  std::vector<KeyInput> inputs_;
  std::map<int, bool> down_;
  WindowHandle front_ = WindowHandle::none;
  std::size_t sends_ = 0;
  std::size_t fail_from_ = 0;
  unsigned fail_inserted_ = 0;
  std::function<void(std::size_t)> on_send_;
};

}  // namespace larkspire::desktop::platform::win32::testing
