#include "pagehost/win32/system_clipboard_control.hpp"

#include "pagehost/win32/system_clipboard.hpp"

namespace larkspire::testing {

void add_system_clipboard_control(PageHost& host) {
  host.add_control("clipboard", [](const nlohmann::json&) { return read_system_clipboard(); });
}

}  // namespace larkspire::testing
