#pragma once
// A system-wide key combination, shaped as RegisterHotKey.

#include <cstdint>
#include <functional>

#include "larkspire/core/result.hpp"
#include "larkspire/desktop/platform/os_error.hpp"

namespace larkspire::desktop::platform {

inline constexpr std::uint32_t kModAlt = 0x0001;       // MOD_ALT
inline constexpr std::uint32_t kModControl = 0x0002;   // MOD_CONTROL
inline constexpr std::uint32_t kModShift = 0x0004;     // MOD_SHIFT
inline constexpr std::uint32_t kModWin = 0x0008;       // MOD_WIN
inline constexpr std::uint32_t kModNoRepeat = 0x4000;  // MOD_NOREPEAT

struct HotkeyChord {
  std::uint32_t modifiers = 0;  // kMod* bits
  std::uint32_t virtual_key = 0;
};

class Hotkey {
 public:
  virtual ~Hotkey() = default;
  // Registers the combination; on_press runs on the main thread for each press (releases never
  // reach it; with no_repeat, holding the keys does not repeat the press). An error when the
  // system refuses, e.g. because another program holds the combination.
  virtual core::Result<core::Ok, OsError> register_hotkey(HotkeyChord chord, bool no_repeat,
                                                          std::function<void()> on_press) = 0;
};

}  // namespace larkspire::desktop::platform
