#include "platform/input/recording_input_calls.hpp"

#include <cstdio>

namespace larkspire::desktop::platform::win32::testing {

unsigned RecordingInputCalls::send_input(std::span<const KeyInput> inputs) {
  std::function<void(std::size_t)> hook;
  std::size_t send;
  {
    std::lock_guard lock(mutex_);
    send = ++sends_;
    log_.push_back("SendInput " + std::to_string(inputs.size()));
    hook = on_send_;
  }
  if (hook) hook(send);
  std::lock_guard lock(mutex_);
  if (fail_from_ != 0 && send >= fail_from_) return fail_inserted_;
  inputs_.insert(inputs_.end(), inputs.begin(), inputs.end());
  return static_cast<unsigned>(inputs.size());
}

std::int16_t RecordingInputCalls::async_key_state(int virtual_key) {
  std::lock_guard lock(mutex_);
  char call[32];
  std::snprintf(call, sizeof call, "GetAsyncKeyState 0x%02X", virtual_key);
  log_.push_back(call);
  auto found = down_.find(virtual_key);
  return found != down_.end() && found->second ? static_cast<std::int16_t>(-32768) : 0;
}

WindowHandle RecordingInputCalls::foreground_window() {
  std::lock_guard lock(mutex_);
  log_.push_back("GetForegroundWindow");
  return front_;
}

bool RecordingInputCalls::set_foreground_window(WindowHandle window) {
  set_front(window);
  return true;
}

bool RecordingInputCalls::is_window(WindowHandle window) {
  return window != WindowHandle::none;
}

std::string RecordingInputCalls::window_title(WindowHandle) {
  return {};
}

void RecordingInputCalls::set_front(WindowHandle window) {
  std::lock_guard lock(mutex_);
  front_ = window;
}

void RecordingInputCalls::set_key_down(int virtual_key, bool down) {
  std::lock_guard lock(mutex_);
  down_[virtual_key] = down;
}

void RecordingInputCalls::fail_from_send(std::size_t send, unsigned inserted) {
  std::lock_guard lock(mutex_);
  fail_from_ = send;
  fail_inserted_ = inserted;
}

void RecordingInputCalls::on_send(std::function<void(std::size_t)> hook) {
  std::lock_guard lock(mutex_);
  on_send_ = std::move(hook);
}

std::vector<std::string> RecordingInputCalls::log() const {
  std::lock_guard lock(mutex_);
  return log_;
}

std::vector<KeyInput> RecordingInputCalls::inputs() const {
  std::lock_guard lock(mutex_);
  return inputs_;
}

std::size_t RecordingInputCalls::sends() const {
  std::lock_guard lock(mutex_);
  return sends_;
}

}  // namespace larkspire::desktop::platform::win32::testing
