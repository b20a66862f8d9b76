#pragma once
// A system-wide key combination.

#include <functional>

#include "larkspire/core/result.hpp"
#include "larkspire/desktop/platform/os_error.hpp"

namespace larkspire::desktop::platform {

// The modifiers held and the key pressed with them.
struct KeyChord {
  bool control = false;
  bool alt = false;
  bool shift = false;
  bool super = false;  // the Windows key
  char key = 0;        // a letter 'A' to 'Z' or a digit '0' to '9'
  bool operator==(const KeyChord&) const = default;
};

class Hotkey {
 public:
  virtual ~Hotkey() = default;
  // Registers the combination; on_press runs on the main thread for each press (releases never
  // reach it; with no_repeat, holding the keys does not repeat the press). An error when the
  // system refuses, e.g. because another program holds the combination.
  virtual core::Result<core::Ok, OsError> register_hotkey(KeyChord chord, bool no_repeat,
                                                          std::function<void()> on_press) = 0;
};

}  // namespace larkspire::desktop::platform
