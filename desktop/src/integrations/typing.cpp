#include "larkspire/desktop/integrations/typing.hpp"

#include <array>
#include <chrono>

#include "larkspire/core/secret.hpp"
#include "larkspire/core/unicode.hpp"

namespace larkspire::desktop::integrations {
namespace {

using std::chrono::milliseconds;

constexpr milliseconds kModifierDeadline{3000};
constexpr milliseconds kModifierPoll{20};
constexpr milliseconds kCharacterPause{4};
constexpr milliseconds kStepPause{20};

// Ctrl, Alt, Shift, left and right Windows key, in the order they are tested.
constexpr std::array<int, 5> kModifierKeys = {0x11, 0x12, 0x10, 0x5B, 0x5C};

constexpr std::uint16_t kTabKey = 0x09;
constexpr std::uint16_t kEnterKey = 0x0D;

bool any_modifier_down(platform::Keyboard& keyboard) {
  for (int key : kModifierKeys) {
    if (keyboard.async_key_state(key) < 0) return true;
  }
  return false;
}

class Typist {
 public:
  Typist(const TypingDevices& devices, platform::WindowHandle target)
      : devices_(devices), target_(target) {}

  bool target_in_front() {
    platform::WindowHandle front = devices_.windows.foreground_window();
    return front != platform::WindowHandle::none && front == target_;
  }

  TypingResult key_press(std::uint16_t virtual_key) {
    std::array<platform::KeyInput, 2> inputs{
        platform::KeyInput{virtual_key, 0, 0},
        platform::KeyInput{virtual_key, 0, platform::kKeyEventKeyUp}};
    return send(inputs);
  }

  TypingResult unicode_press(std::uint16_t unit) {
    std::array<platform::KeyInput, 2> inputs{
        platform::KeyInput{0, unit, platform::kKeyEventUnicode},
        platform::KeyInput{0, unit, platform::kKeyEventUnicode | platform::kKeyEventKeyUp}};
    return send(inputs);
  }

  TypingResult text(std::string_view utf8) {
    for (std::size_t pos = 0; pos < utf8.size();) {
      core::Utf8Char c = core::utf8_char_at(utf8, pos);
      pos += c.length;
      TypingResult pressed = character(c.code_point);
      c.code_point = 0;
      if (!pressed) return pressed;
    }
    return core::Ok{};
  }

 private:
  TypingResult character(char32_t scalar) {
    if (scalar == U'\r') return core::Ok{};
    if (scalar == U'\t' || scalar == U'\n') {
      LARKSPIRE_TRY(key_press(scalar == U'\t' ? kTabKey : kEnterKey));
    } else {
      core::Utf16Units units = core::utf16_units(scalar);
      for (std::size_t i = 0; i < units.count; ++i) LARKSPIRE_TRY(unicode_press(units.units[i]));
      core::wipe_bytes(&units, sizeof units);
    }
    devices_.clock.sleep_for(kCharacterPause);
    return core::Ok{};
  }

  // The focus is checked before every press, so that nothing more reaches a window that took
  // the focus in the middle of a step.
  TypingResult send(std::array<platform::KeyInput, 2>& inputs) {
    if (!target_in_front()) return core::fail(std::string(kLostFocusText));
    unsigned inserted = devices_.keyboard.send_input(inputs);
    core::wipe_bytes(inputs.data(), sizeof(inputs));
    if (inserted != 2) return core::fail(std::string(kKeystrokesBlockedText));
    return core::Ok{};
  }

  const TypingDevices& devices_;
  platform::WindowHandle target_;
};

}  // namespace

std::uint16_t virtual_key_of(core::AutotypeKey key) {
  static constexpr std::array<std::uint16_t, 12> kTable = {0x09, 0x0D, 0x20, 0x08, 0x2E, 0x1B,
                                                           0x26, 0x28, 0x25, 0x27, 0x24, 0x23};
  return kTable[static_cast<std::size_t>(key)];
}

TypingStep TypingStep::text(std::string_view utf8) {
  TypingStep step(Kind::Text);
  step.text_.assign(utf8);
  return step;
}

TypingStep TypingStep::key(core::AutotypeKey key) {
  TypingStep step(Kind::Key);
  step.key_ = key;
  return step;
}

TypingStep TypingStep::delay(std::uint64_t milliseconds) {
  TypingStep step(Kind::Delay);
  step.milliseconds_ = milliseconds;
  return step;
}

TypingStep::TypingStep(TypingStep&& other) noexcept
    : kind_(other.kind_),
      text_(std::move(other.text_)),
      key_(other.key_),
      milliseconds_(other.milliseconds_) {
  other.wipe();
}

TypingStep& TypingStep::operator=(TypingStep&& other) noexcept {
  if (this != &other) {
    wipe();
    kind_ = other.kind_;
    text_ = std::move(other.text_);
    key_ = other.key_;
    milliseconds_ = other.milliseconds_;
    other.wipe();
  }
  return *this;
}

TypingStep::~TypingStep() {
  wipe();
}

void TypingStep::wipe() {
  core::wipe_string(text_);
}

TypingResult type_steps(const TypingDevices& devices, platform::WindowHandle target,
                        const std::vector<TypingStep>& steps) {
  const platform::TimePoint deadline = devices.clock.now() + kModifierDeadline;
  while (any_modifier_down(devices.keyboard)) {
    if (devices.clock.now() > deadline) return core::fail(std::string(kReleaseModifiersText));
    devices.clock.sleep_for(kModifierPoll);
  }

  Typist typist(devices, target);
  for (const TypingStep& step : steps) {
    if (!typist.target_in_front()) return core::fail(std::string(kLostFocusText));
    switch (step.kind()) {
      case TypingStep::Kind::Key:
        LARKSPIRE_TRY(typist.key_press(virtual_key_of(step.key())));
        break;
      case TypingStep::Kind::Delay:
        devices.clock.sleep_for(milliseconds(step.milliseconds()));
        break;
      case TypingStep::Kind::Text:
        LARKSPIRE_TRY(typist.text(step.text()));
        break;
    }
    devices.clock.sleep_for(kStepPause);
  }
  return core::Ok{};
}

}  // namespace larkspire::desktop::integrations
