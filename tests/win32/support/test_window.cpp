#include "support/test_window.hpp"

#include "larkspire/desktop/platform/win32/window_owner.hpp"
#include "support/test_support.hpp"

namespace larkspire::desktop::platform::win32::testing {

TestWindow::TestWindow(const std::wstring& title) {
  static const ATOM window_class = [] {
    WNDCLASSEXW description{};
    description.cbSize = sizeof(description);
    description.lpfnWndProc = &TestWindow::procedure;
    description.hInstance = GetModuleHandleW(nullptr);
    description.lpszClassName = L"LarkspireTestWindow";
    return RegisterClassExW(&description);
  }();
  (void)window_class;
  handle_ =
      CreateWindowExW(0, L"LarkspireTestWindow", title.c_str(), WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                      40, 40, 320, 200, nullptr, nullptr, GetModuleHandleW(nullptr), this);
}

TestWindow::~TestWindow() {
  if (handle_ != nullptr) DestroyWindow(handle_);
  pump_pending();
}

bool TestWindow::bring_to_front() {
  ShowWindow(handle_, SW_SHOWNORMAL);
  SetForegroundWindow(handle_);
  SetFocus(handle_);
  return pump_until([&] { return GetForegroundWindow() == handle_ && GetFocus() == handle_; });
}

std::vector<KeyMessage> TestWindow::received_of(UINT message) const {
  std::vector<KeyMessage> of;
  for (const KeyMessage& m : received_) {
    if (m.message == message) of.push_back(m);
  }
  return of;
}

LRESULT CALLBACK TestWindow::procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  auto* self = window_owner<TestWindow>(window, message, lparam);
  if (self != nullptr && (message == WM_KEYDOWN || message == WM_KEYUP || message == WM_CHAR)) {
    self->received_.push_back({message, wparam});
    return 0;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace larkspire::desktop::platform::win32::testing
