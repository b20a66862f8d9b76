#pragma once
// What the browser-engine tests do to the program from outside its page, through the system as
// another program would, on the relay's reading thread (never the window's):
//   window     {}                    → {"visible","minimized","width","height" (client area),
//                                       "outer_width","outer_height","min_width","min_height"
//                                       (the least outer size a user can drag to),"dpi"}
//   close {}, minimize {}, restore {}  the window's close button, minimize and restore
//   resize     {"width","height"}    the window's outer size in pixels
//   close_window {"title"}           another program's window of that title closed
//   tray       {"item": "open"|"lock"|"quit"}  the item chosen from the tray icon's menu
//   hotkey     {}                    Ctrl+Alt+A typed
//   clipboard  {}                    → the system clipboard (pagehost/win32/system_clipboard.hpp)
// Each answers {"value": ...} or {"error": text}.

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

namespace larkspire::testing::relay {

nlohmann::json run_control(std::uintptr_t window, const std::string& name,
                           const nlohmann::json& args);

}  // namespace larkspire::testing::relay
