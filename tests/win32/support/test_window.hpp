#pragma once
// A visible top-level window that records the keyboard messages it receives.

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "larkspire/desktop/platform/window_system.hpp"

namespace larkspire::desktop::platform::win32::testing {

struct KeyMessage {
  UINT message;  // WM_KEYDOWN, WM_KEYUP, WM_CHAR
  WPARAM value;  // the virtual key, or the UTF-16 unit of WM_CHAR

  friend bool operator==(const KeyMessage&, const KeyMessage&) = default;
};

class TestWindow {
 public:
  explicit TestWindow(const std::wstring& title);
  ~TestWindow();
  TestWindow(const TestWindow&) = delete;
  TestWindow& operator=(const TestWindow&) = delete;

  HWND handle() const { return handle_; }
  // The window as the platform layer names it.
  WindowHandle window() const { return window_handle(reinterpret_cast<std::uintptr_t>(handle_)); }
  // Brings the window to the front and waits until the system reports it there.
  bool bring_to_front();
  const std::vector<KeyMessage>& received() const { return received_; }
  std::vector<KeyMessage> received_of(UINT message) const;
  void clear() { received_.clear(); }

 private:
  static LRESULT CALLBACK procedure(HWND, UINT, WPARAM, LPARAM);

  HWND handle_ = nullptr;
  std::vector<KeyMessage> received_;
};

}  // namespace larkspire::desktop::platform::win32::testing
